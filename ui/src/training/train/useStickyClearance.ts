// A bar that sticks to the top of the page hides whatever scrolls under it, the focused element
// included when Tab or Shift+Tab brings it into view. While the bar is shown, its height is the
// document's top scroll padding, so the browser scrolls focused elements to just below it.
import { onActivated, onBeforeUnmount, onDeactivated, onMounted, type Ref } from 'vue'

export function useStickyClearance(bar: Ref<HTMLElement | null>, gap = 8): void {
  const root = document.documentElement
  let observer: ResizeObserver | null = null

  function apply(): void {
    root.style.scrollPaddingTop = bar.value ? `${bar.value.offsetHeight + gap}px` : ''
  }
  // Views are kept alive: the padding follows the bar's showings, not its creation.
  function start(): void {
    if (!bar.value || typeof ResizeObserver === 'undefined') return
    observer ??= new ResizeObserver(apply)
    observer.observe(bar.value)
    apply()
  }
  function stop(): void {
    observer?.disconnect()
    observer = null
    root.style.scrollPaddingTop = ''
  }

  onMounted(start)
  onActivated(start)
  onDeactivated(stop)
  onBeforeUnmount(stop)
}
