import { describe, expect, it, vi } from 'vitest'
import type { Snapshot } from '@/core/types'
import type { ForegroundPainted, ForegroundRequest } from './foregroundMessages'
import { createForegroundPrefetch, type ForegroundJob, type PainterWorker, type Timers } from './foregroundPrefetch'

const snap = (n: number) => ({ samplesSeen: n }) as unknown as Snapshot
const bitmap = () => ({ close: vi.fn() }) as unknown as ImageBitmap & { close: ReturnType<typeof vi.fn> }

function setup(
  jobFor: (s: Snapshot) => ForegroundJob | null = (s) => ({ key: [s], request: {} as ForegroundJob['request'] }),
) {
  const posted: ForegroundRequest[] = []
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
  const prefetch = createForegroundPrefetch(worker, jobFor, timers)
  const shown: number[] = []
  const show = (s: Snapshot) => shown.push(s.samplesSeen)
  const reply = (id: number, painted: ImageBitmap | null) =>
    worker.onmessage!({ data: { id, bitmap: painted } } as MessageEvent<ForegroundPainted>)
  const fireTimers = () => [...pending.values()].forEach((callback) => callback())
  return { prefetch, worker, posted, shown, show, reply, fireTimers }
}

describe('foreground painted ahead', () => {
  it('shows a snapshot once its bitmap is painted, and hands that bitmap over once, for its key only', () => {
    const t = setup()
    const s1 = snap(1)
    t.prefetch.prepare(s1, t.show)
    expect(t.posted.map((m) => m.id)).toEqual([1])
    expect(t.shown).toEqual([])
    const painted = bitmap()
    t.reply(1, painted)
    expect(t.shown).toEqual([1])
    expect(t.prefetch.take([snap(1)])).toBeNull()
    expect(t.prefetch.take([s1])).toBe(painted)
    expect(t.prefetch.take([s1])).toBeNull()
  })

  it('while one is painted, keeps only the newest snapshot waiting, and shows them in order', () => {
    const t = setup()
    for (const n of [1, 2, 3]) t.prefetch.prepare(snap(n), t.show)
    expect(t.posted).toHaveLength(1)
    const first = bitmap()
    t.reply(1, first)
    expect(t.shown).toEqual([1])
    expect(t.posted).toHaveLength(2)
    t.reply(2, bitmap())
    // The bitmap nobody took is released when a newer one arrives.
    expect(first.close).toHaveBeenCalled()
    expect(t.shown).toEqual([1, 3])
  })

  it('shows a snapshot with nothing to paint at once, but never before an older one being painted', () => {
    const t = setup((s) => (s.samplesSeen === 2 ? null : { key: [s], request: {} as ForegroundJob['request'] }))
    t.prefetch.prepare(snap(2), t.show)
    expect(t.shown).toEqual([2])
    t.prefetch.prepare(snap(3), t.show)
    t.prefetch.prepare(snap(2), t.show)
    expect(t.shown).toEqual([2])
    t.reply(t.posted[0].id, bitmap())
    expect(t.shown).toEqual([2, 3, 2])
  })

  it('does not hold the view for a late worker: the snapshot is shown, the late bitmap dropped', () => {
    const t = setup()
    const s1 = snap(1)
    t.prefetch.prepare(s1, t.show)
    t.fireTimers()
    expect(t.shown).toEqual([1])
    const late = bitmap()
    t.reply(1, late)
    expect(late.close).toHaveBeenCalled()
    expect(t.prefetch.take([s1])).toBeNull()
    expect(t.shown).toEqual([1])
  })

  it.each([
    ['fails', (t: ReturnType<typeof setup>) => t.worker.onerror!({} as ErrorEvent)],
    ['answers without a bitmap', (t: ReturnType<typeof setup>) => t.reply(1, null)],
    ['is disposed of', (t: ReturnType<typeof setup>) => t.prefetch.dispose()],
  ])('when the worker %s, the snapshot is shown and nothing more is asked of it', (_name, stop) => {
    const t = setup()
    t.prefetch.prepare(snap(1), t.show)
    stop(t)
    t.prefetch.prepare(snap(2), t.show)
    expect(t.shown).toEqual([1, 2])
    expect(t.posted).toHaveLength(1)
  })
})
