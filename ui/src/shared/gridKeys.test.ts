import { describe, expect, it } from 'vitest'
import { gridKeyTarget } from './gridKeys'

describe('gridKeyTarget', () => {
  // 10 cells in rows of 4: 0-3, 4-7, 8-9.
  it.each([
    ['ArrowRight', 5, 6],
    ['ArrowLeft', 5, 4],
    ['ArrowDown', 5, 9],
    ['ArrowUp', 5, 1],
    ['Home', 5, 0],
    ['End', 5, 9],
    // Edges keep the cell: no wrap, no step past the last, short last row included.
    ['ArrowLeft', 0, 0],
    ['ArrowRight', 9, 9],
    ['ArrowUp', 2, 2],
    ['ArrowDown', 7, 7],
  ])('%s from %i goes to %i', (key, from, to) => {
    expect(gridKeyTarget(key, from, 10, 4)).toBe(to)
  })

  it('leaves other keys, and an empty grid, to the page', () => {
    expect(gridKeyTarget('Enter', 0, 10, 4)).toBeNull()
    expect(gridKeyTarget('ArrowDown', 0, 0, 4)).toBeNull()
  })
})
