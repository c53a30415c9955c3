// Brings the element a hand-over points at to the top of the window. The element may not be
// there yet (an inspection still being computed, a view still being built), so it is looked for
// on each display frame for a while; a newer hand-over or a plain navigation cancels the wait.
let generation = 0

/** How long an anchor is waited for: an inspection of the standard network answers well within it. */
const WAIT_MS = 3000

export function scrollToAnchor(anchor: string | null): void {
  const mine = ++generation
  if (anchor === null) return
  const started = performance.now()
  const look = () => {
    if (mine !== generation) return
    const target = document.querySelector(`main [data-anchor="${CSS.escape(anchor)}"]`)
    if (target) target.scrollIntoView({ block: 'start' })
    else if (performance.now() - started < WAIT_MS) requestAnimationFrame(look)
  }
  requestAnimationFrame(look)
}
