import { describe, expect, it } from 'vitest'
import { orderedDelivery } from './progressOrder'

describe('orderedDelivery', () => {
  it('delivers numbered messages in the host order and stops at the end marker', () => {
    const got: unknown[] = []
    const receive = orderedDelivery((m) => got.push(m))
    for (const incoming of [
      { index: 2, message: 'c' },
      { index: 0, message: 'a' },
      { index: 4, end: true },
      { index: 3, message: 'd' },
      { index: 1, message: 'b' },
      { index: 1, message: 'b' }, // duplicate of a delivered one
      { index: 5, message: 'after the end' },
    ])
      receive(incoming)
    expect(got).toEqual(['a', 'b', 'c', 'd'])
  })

  it('passes plain messages straight through', () => {
    const got: unknown[] = []
    const receive = orderedDelivery((m) => got.push(m))
    receive({ kind: 'skipped', key: 'train-images' })
    expect(got).toEqual([{ kind: 'skipped', key: 'train-images' }])
  })
})
