import { describe, expect, it, vi } from 'vitest'
import type { Snapshot } from '@/core/types'
import type { ForegroundSettings } from './foregroundSettings'
import { createPaintedAheadBitmaps } from './paintedAheadBitmaps'

const settings: ForegroundSettings = {
  input: { showErrors: true, focusLayer: 0, focusNeuron: 2 },
  size: { width: 400, height: 300, ratio: 1 },
}
const keyOf = (snapshot: Snapshot, s = settings) => [
  snapshot,
  s.input.showErrors,
  s.input.focusLayer,
  s.input.focusNeuron,
  s.size.width,
  s.size.height,
  s.size.ratio,
]

function setup(count: number) {
  const bitmaps = createPaintedAheadBitmaps()
  const snapshots = Array.from({ length: count }, (_, i) => ({ samplesSeen: i }) as unknown as Snapshot)
  const painted = snapshots.map((snapshot) => {
    const bitmap = { close: vi.fn() } as unknown as ImageBitmap & { close: ReturnType<typeof vi.fn> }
    bitmaps.keep(snapshot, { settings, bitmap })
    return bitmap
  })
  const closed = () => painted.map((b) => b.close.mock.calls.length)
  return { bitmaps, snapshots, painted, closed }
}

describe('foregrounds painted ahead', () => {
  it('hands a bitmap over once, for its snapshot and settings only', () => {
    const t = setup(1)
    const [snapshot] = t.snapshots
    const otherNeuron = { ...settings, input: { ...settings.input, focusNeuron: 3 } }
    const otherRatio = { ...settings, size: { ...settings.size, ratio: 2 } }
    expect(t.bitmaps.take(keyOf(snapshot, otherNeuron))).toBeNull()
    expect(t.bitmaps.take(keyOf(snapshot, otherRatio))).toBeNull()
    expect(t.bitmaps.take(keyOf({ ...snapshot }))).toBeNull()
    expect(t.bitmaps.take(keyOf(snapshot))).toBe(t.painted[0])
    expect(t.bitmaps.take(keyOf(snapshot))).toBeNull()
    expect(t.closed()).toEqual([0])
  })

  it('keeps the last three, and taking one releases those before it', () => {
    const t = setup(5)
    expect(t.closed()).toEqual([1, 1, 0, 0, 0])
    expect(t.bitmaps.take(keyOf(t.snapshots[3]))).toBe(t.painted[3])
    expect(t.closed()).toEqual([1, 1, 1, 0, 0])
    t.bitmaps.dispose()
    expect(t.closed()).toEqual([1, 1, 1, 0, 1])
  })
})
