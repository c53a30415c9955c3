import { describe, expect, it } from 'vitest'
import { keepSameNumbers } from './keepIdentity'

describe('keeping the array held', () => {
  it('keeps it while the numbers are the same, takes the next one otherwise', () => {
    const held = [784, 64, 10]
    const cases: [readonly number[] | undefined, readonly number[], 'held' | 'next'][] = [
      [held, [784, 64, 10], 'held'],
      [held, [784, 64, 32, 10], 'next'],
      [held, [784, 32, 10], 'next'],
      [held, [784, 64], 'next'],
      [undefined, [784, 64, 10], 'next'],
    ]
    for (const [before, next, kept] of cases) {
      expect(keepSameNumbers(before, next)).toBe(kept === 'held' ? held : next)
    }
  })
})
