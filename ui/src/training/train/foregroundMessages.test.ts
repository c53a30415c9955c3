import { describe, expect, it } from 'vitest'
import type { ForegroundSnapshot } from './diagramPaint'
import { packForeground, unpackForeground } from './foregroundMessages'

const numbers = (length: number, from: number) => Float32Array.from({ length }, (_, i) => from + i / 4)

const part = (probabilities: Float32Array | null): ForegroundSnapshot => ({
  sizes: [784, 3, 2],
  phase: { kind: 'backward', layer: 1 },
  status: 'running',
  probabilities,
  layers: [
    { a: numbers(3, 1), dz: numbers(3, 10) },
    { a: numbers(2, 20), dz: numbers(2, 30) },
  ],
  current: { label: 7 },
})

describe('the foreground part posted to its painter', () => {
  it.each([
    ['with probabilities', part(numbers(2, 40))],
    ['before any', part(null)],
    ['of a network with no layer yet', { ...part(null), layers: [], current: null }],
  ])('comes back whole %s, its numbers in one array', (_, original) => {
    const packed = packForeground(original)
    expect(packed.numbers).toBeInstanceOf(Float32Array)
    expect(unpackForeground(structuredClone(packed))).toEqual(original)
  })
})
