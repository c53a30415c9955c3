// The keyboard side of a grid of buttons: one tab stop (the selected cell, or the last one the
// arrows reached) and the arrows, Home and End moving the focus between cells. Enter or a click
// on a cell stays the grid's own business.
import { computed, ref, watch, type ComputedRef } from 'vue'
import { columnsOf, gridKeyTarget } from './gridKeys'

export interface GridKeys {
  /** The index of the one cell with tabindex 0 (kept inside the grid when it shrinks). */
  tabStop: ComputedRef<number>
  /** For the grid element whose direct children are the cells. */
  onKeyDown: (event: KeyboardEvent) => void
}

/**
 * `count` and `selected` are read when needed; `columns` too, or else measured on the laid-out
 * grid (for CSS auto-fill columns).
 */
export function useGridKeys(count: () => number, selected: () => number, columns?: () => number): GridKeys {
  const reached = ref(Math.max(selected(), 0))
  watch(selected, (index) => {
    if (index >= 0) reached.value = index
  })
  const tabStop = computed(() => Math.max(0, Math.min(reached.value, count() - 1)))

  function onKeyDown(event: KeyboardEvent): void {
    const grid = event.currentTarget as HTMLElement
    const cells = [...grid.children]
    const from = cells.findIndex((cell) => cell.contains(event.target as Node))
    if (from < 0) return
    const next = gridKeyTarget(event.key, from, count(), columns ? columns() : columnsOf(grid))
    if (next === null) return
    event.preventDefault()
    reached.value = next
    ;(cells[next] as HTMLElement | undefined)?.focus()
  }

  return { tabStop, onKeyDown }
}
