import { describe, expect, it } from 'vitest'
import { createVectorPool } from './vectorPool'

describe('vector pool', () => {
  it('copies into a buffer given back, keeps copies apart, and makes a new buffer for another size', () => {
    const pool = createVectorPool()
    const vector = new Float32Array([1, 2, 3])
    const first = pool.copy(vector)!
    expect(first).not.toBe(vector)
    expect(Array.from(first)).toEqual([1, 2, 3])
    // Not given back yet: the next copy cannot reuse it.
    const second = pool.copy(new Float32Array([4, 5, 6]))!
    expect(second).not.toBe(first)
    expect(Array.from(first)).toEqual([1, 2, 3])

    pool.giveBack([first])
    const reused = pool.copy(new Float32Array([7, 8, 9]))!
    expect(reused).toBe(first)
    expect(Array.from(reused)).toEqual([7, 8, 9])

    pool.giveBack([reused])
    const longer = pool.copy(new Float32Array([1, 2, 3, 4]))!
    expect(longer).not.toBe(reused)
    expect(longer.length).toBe(4)
    expect(pool.copy(null)).toBeNull()
  })

  it('keeps at most four buffers, the latest given back', () => {
    const pool = createVectorPool()
    const buffers = Array.from({ length: 6 }, () => new Float32Array(2))
    pool.giveBack(buffers)
    const taken = Array.from({ length: 5 }, () => pool.copy(new Float32Array(2)))
    expect(taken.slice(0, 4).every((buffer, i) => buffer === buffers[i])).toBe(true)
    expect(buffers.includes(taken[4]!)).toBe(false)
  })
})
