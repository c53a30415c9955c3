// A grid of many small buttons (neurons, weight maps) is one stop of the Tab key: only one of its
// buttons is in the tab order, and the arrows move between them, as in any composite widget.

/**
 * The cell an arrow, Home or End key leads to from `index` in a grid of `count` cells laid out
 * in rows of `columns`; the same index at an edge; null for any other key.
 */
export function gridKeyTarget(key: string, index: number, count: number, columns: number): number | null {
  if (count <= 0) return null
  const across = Math.max(1, columns)
  const moves: Record<string, number> = {
    ArrowLeft: index - 1,
    ArrowRight: index + 1,
    ArrowUp: index - across,
    ArrowDown: index + across,
    Home: 0,
    End: count - 1,
  }
  if (!(key in moves)) return null
  const next = moves[key]
  return next < 0 || next >= count ? index : next
}

/** How many cells the first row of a laid-out grid holds (its columns may come from CSS). */
export function columnsOf(grid: Element): number {
  const cells = [...grid.children] as HTMLElement[]
  const top = cells[0]?.offsetTop
  return Math.max(1, cells.filter((cell) => cell.offsetTop === top).length)
}
