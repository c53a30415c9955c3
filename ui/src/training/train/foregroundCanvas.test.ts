import { describe, expect, it, vi } from 'vitest'
import type { Snapshot } from '@/core/types'
import { createForegroundCanvas } from './foregroundCanvas'

describe('foreground canvas', () => {
  it('paints again only when the snapshot, a choice or the size changes', () => {
    const clearRect = vi.fn()
    const ctx = new Proxy({ clearRect }, { get: (target, name) => (target as never)[name] ?? (() => {}) })
    const el = { width: 0, height: 0, getContext: () => ctx } as unknown as HTMLCanvasElement
    const canvas = createForegroundCanvas(el)
    const network = () =>
      ({
        sizes: [784, 4, 10],
        phase: { kind: 'select' },
        status: 'running',
        layers: [],
        probabilities: null,
        current: null,
      }) as unknown as Snapshot
    const [first, second] = [network(), network()]
    const input = { showErrors: true, focusLayer: 0, focusNeuron: 0 }
    const size = { width: 400, height: 300, ratio: 1 }
    const shows: [Snapshot, typeof input, typeof size][] = [
      [first, input, size],
      [first, { ...input }, { ...size }],
      [first, { ...input, focusNeuron: 1 }, size],
      [first, { ...input, focusNeuron: 1 }, size],
      [second, { ...input, focusNeuron: 1 }, size],
      [second, { ...input, focusNeuron: 1 }, { ...size, ratio: 2 }],
      [second, { ...input, focusNeuron: 1, showErrors: false }, { ...size, ratio: 2 }],
    ]
    const painted = shows.map((args) => {
      const before = clearRect.mock.calls.length
      canvas.show(...args)
      return clearRect.mock.calls.length > before
    })
    expect(painted).toEqual([true, false, true, false, true, true, true])
  })
})
