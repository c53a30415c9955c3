import { describe, expect, it } from 'vitest'
import { layerBudget, linkThreshold, linkValues } from './diagramLinks'

/** Deterministic pseudo-random values in [-1, 1). */
function noise(count: number, seed = 1): Float32Array {
  const out = new Float32Array(count)
  let s = seed
  for (let i = 0; i < count; i++) {
    s = (s * 1103515245 + 12345) % 2147483648
    out[i] = (s / 2147483648) * 2 - 1
  }
  return out
}

function countAtLeast(values: Float32Array, threshold: number): number {
  let n = 0
  for (const v of values) if (v !== 0 && Math.abs(v) >= threshold) n++
  return n
}

describe('linkThreshold', () => {
  it('draws a whole layer that fits its budget', () => {
    expect(linkThreshold(noise(2048), 2500)).toBe(0)
    expect(linkThreshold(noise(320), 320)).toBe(0)
  })

  it('keeps about the budget of the standard first layer', () => {
    const weights = noise(50176)
    const budget = layerBudget(0, 2500)
    expect(budget).toBe(625)
    const kept = countAtLeast(weights, linkThreshold(weights, budget))
    // Estimated on every 12th value: close to 625, not exact.
    expect(kept).toBeGreaterThan(500)
    expect(kept).toBeLessThan(760)
  })

  it('takes the sample element at floor(size − kept), counting equal magnitudes in', () => {
    // 10 values, budget 4: stride 1, sorted |v| = 1..10, kept 4, index 6 → 7.
    const values = Float32Array.from([3, -7, 1, 10, -2, 9, 5, -8, 4, 6])
    expect(linkThreshold(values, 4)).toBe(7)
    expect(countAtLeast(values, 7)).toBe(4)
    const ties = new Float32Array(100).fill(0.5)
    expect(countAtLeast(ties, linkThreshold(ties, 10))).toBe(100)
  })

  it('keeps nothing with a budget of 0', () => {
    expect(countAtLeast(noise(100), linkThreshold(noise(100), 0))).toBe(0)
  })
})

describe('link values', () => {
  const weights = Float32Array.from([1, -2, 3, 4, 0.5, -1]) // 2 neurons × 3 inputs
  const out = () => new Float32Array(6)

  it('weights: the weights themselves', () => {
    expect(Array.from(linkValues('weights', weights, 3, null, null, out()))).toEqual([1, -2, 3, 4, 0.5, -1])
  })

  it('delta: the change since the previous vector, zero without one', () => {
    const before = Float32Array.from([1, -1, 3, 3, 0.5, -1])
    expect(Array.from(linkValues('delta', weights, 3, before, null, out()))).toEqual([0, -1, 0, 1, 0, 0])
    expect(Array.from(linkValues('delta', weights, 3, null, null, out()))).toEqual([0, 0, 0, 0, 0, 0])
  })

  it('signal: weight × its input, zero from a black pixel and without inputs', () => {
    const inputs = [0, 1, 0.5]
    expect(Array.from(linkValues('signal', weights, 3, null, inputs, out()))).toEqual([0, -2, 1.5, 0, 0.5, -0.5])
    expect(Array.from(linkValues('signal', weights, 3, null, null, out()))).toEqual([0, 0, 0, 0, 0, 0])
  })
})
