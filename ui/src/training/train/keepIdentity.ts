// Snapshots bring new arrays every time, mostly with the content of the last ones. A view that
// keeps the array it holds while the content is the same spares every computed value and every
// drawing that depends on it.

/** True when both lists hold the very same entries (compared with ===), in the same order. */
export function sameEntries(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((entry, i) => entry === b[i])
}

/** The held array when the next one has the same numbers, else the next one. */
export function keepSameNumbers(held: readonly number[] | undefined, next: readonly number[]): readonly number[] {
  return held && sameEntries(held, next) ? held : next
}
