import { describe, expect, it, vi } from 'vitest'
import type { Snapshot } from '@/core/types'
import type { ForegroundPainted, PainterCommand, PainterSettings } from './foregroundMessages'
import { createForegroundPrefetch, type PainterWorker, type Timers } from './foregroundPrefetch'

const snap = (seq: number | undefined) => ({ seq, samplesSeen: seq ?? -1 }) as unknown as Snapshot
const bitmap = () => ({ close: vi.fn() }) as unknown as ImageBitmap & { close: ReturnType<typeof vi.fn> }
const settings: PainterSettings = {
  input: { showErrors: true, focusLayer: 0, focusNeuron: 2 },
  size: { width: 400, height: 300, ratio: 1 },
}
const keyOf = (seq: number, s = settings) => [
  seq,
  s.input.showErrors,
  s.input.focusLayer,
  s.input.focusNeuron,
  s.size.width,
  s.size.height,
  s.size.ratio,
]

function setup() {
  const posted: PainterCommand[] = []
  const worker: PainterWorker = {
    postMessage: (m) => posted.push(m),
    onmessage: null,
    onerror: null,
    terminate: vi.fn(),
  }
  const pending = new Map<number, () => void>()
  let handle = 0
  const timers: Timers = {
    set: (callback, ms) => {
      expect(ms).toBe(250)
      pending.set(++handle, callback)
      return handle
    },
    clear: (h) => pending.delete(h),
  }
  const prefetch = createForegroundPrefetch(worker, timers)
  prefetch.configure(settings)
  const shown: number[] = []
  const show = (s: Snapshot) => shown.push(s.samplesSeen)
  const paint = (seq: number, painted: ImageBitmap | null = bitmap(), s = settings) => {
    worker.onmessage!({ data: { seq, settings: s, bitmap: painted } } as MessageEvent<ForegroundPainted>)
    return painted
  }
  const fireTimers = () => [...pending.keys()].forEach((h) => pending.get(h)?.())
  return { prefetch, worker, posted, shown, show, paint, fireTimers, pending }
}

describe('foreground painted ahead', () => {
  it('holds a snapshot until the bitmap of its number arrives, and hands it over once, for its key only', () => {
    const t = setup()
    expect(t.posted).toEqual([{ type: 'settings', settings }])
    t.prefetch.prepare(snap(1), t.show)
    expect(t.shown).toEqual([])
    const painted = t.paint(1)
    expect(t.shown).toEqual([1])
    expect(t.prefetch.take(keyOf(1, { ...settings, input: { ...settings.input, focusNeuron: 3 } }))).toBeNull()
    expect(t.prefetch.take(keyOf(1))).toBe(painted)
    expect(t.prefetch.take(keyOf(1))).toBeNull()
    // The page asked the painter for nothing per snapshot.
    expect(t.posted).toHaveLength(1)
  })

  it('shows at once a snapshot whose bitmap came first, or one with no number', () => {
    const t = setup()
    t.paint(1)
    t.prefetch.prepare(snap(1), t.show)
    t.prefetch.prepare(snap(undefined), t.show)
    expect(t.shown).toEqual([1, -1])
  })

  it('skips a held snapshot for a newer one, which keeps the first one’s time limit', () => {
    const t = setup()
    t.prefetch.prepare(snap(1), t.show)
    t.prefetch.prepare(snap(2), t.show)
    expect(t.pending.size).toBe(1)
    t.paint(1)
    expect(t.shown).toEqual([])
    t.paint(2)
    expect(t.shown).toEqual([2])
    t.prefetch.prepare(snap(3), t.show)
    t.fireTimers()
    expect(t.shown).toEqual([2, 3])
  })

  it('taking a bitmap releases those painted before it, and only the last three are kept', () => {
    const t = setup()
    const painted = [1, 2, 3, 4, 5].map((seq) => t.paint(seq) as ImageBitmap & { close: ReturnType<typeof vi.fn> })
    expect(painted.map((b) => b.close.mock.calls.length)).toEqual([1, 1, 0, 0, 0])
    expect(t.prefetch.take(keyOf(4))).toBe(painted[3])
    expect(painted.map((b) => b.close.mock.calls.length)).toEqual([1, 1, 1, 0, 0])
    expect(t.prefetch.take(keyOf(5))).toBe(painted[4])
  })

  it('does not hold the view for a late painter, and stops waiting for one that missed three with no answer', () => {
    const t = setup()
    for (const seq of [1, 2, 3]) {
      t.prefetch.prepare(snap(seq), t.show)
      t.fireTimers()
    }
    expect(t.shown).toEqual([1, 2, 3])
    t.prefetch.prepare(snap(4), t.show)
    expect(t.shown).toEqual([1, 2, 3, 4])
  })

  it('keeps waiting for a painter that has answered once, however late it is since', () => {
    const t = setup()
    t.paint(1)
    for (const seq of [2, 3, 4, 5]) {
      t.prefetch.prepare(snap(seq), t.show)
      t.fireTimers()
    }
    t.prefetch.prepare(snap(6), t.show)
    expect(t.shown).toEqual([2, 3, 4, 5])
    t.paint(6)
    expect(t.shown).toEqual([2, 3, 4, 5, 6])
  })

  it('while the diagram is out of sight, shows every snapshot at once and lets the held one go', () => {
    const t = setup()
    t.prefetch.prepare(snap(1), t.show)
    t.prefetch.configure(null)
    t.prefetch.prepare(snap(2), t.show)
    expect(t.shown).toEqual([1, 2])
    expect(t.posted.at(-1)).toEqual({ type: 'settings', settings: null })
  })

  it.each([
    ['fails', (t: ReturnType<typeof setup>) => t.worker.onerror!({} as ErrorEvent)],
    ['answers without a bitmap', (t: ReturnType<typeof setup>) => t.paint(9, null)],
    ['is disposed of', (t: ReturnType<typeof setup>) => t.prefetch.dispose()],
  ])('when the painter %s, the held snapshot is shown and no later one is held', (_name, stop) => {
    const t = setup()
    t.prefetch.prepare(snap(1), t.show)
    stop(t)
    t.prefetch.prepare(snap(2), t.show)
    expect(t.shown).toEqual([1, 2])
    const late = t.paint(3) as ImageBitmap & { close: ReturnType<typeof vi.fn> }
    expect(late.close).toHaveBeenCalled()
  })
})
