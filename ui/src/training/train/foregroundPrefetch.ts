// Holds each new snapshot back until the worker's bitmap of its neurons and labels is there, and
// keeps that bitmap until the diagram takes it in the frame that shows the snapshot. The engine's
// worker copies each snapshot to the painter as it sends it to the page, so the page asks the
// painter for nothing; bitmaps and snapshots meet by the snapshot's number. A painter that fails
// or falls behind never holds the view: past PAINT_WAIT_MS the snapshot is shown anyway, and the
// diagram, finding no bitmap for it, paints it itself. A painter that has sent no bitmap at all
// after MISSES_BEFORE_GIVING_UP such waits is not waited for any more; one that has is only late,
// on a busy machine, and is waited for again.
import type { Snapshot } from '@/core/types'
import { sameEntries } from './keepIdentity'
import { paintKey, type ForegroundPainted, type PainterCommand, type PainterSettings } from './foregroundMessages'
import type { SnapshotGate } from './snapshotGate'

export const PAINT_WAIT_MS = 250
const MISSES_BEFORE_GIVING_UP = 3
// Bitmaps kept for snapshots the page has not shown yet: it may be a few messages behind.
const KEPT_BITMAPS = 3

export interface PainterWorker {
  postMessage(message: PainterCommand, transfer?: Transferable[]): void
  onmessage: ((event: MessageEvent<ForegroundPainted>) => void) | null
  onerror: ((event: ErrorEvent) => void) | null
  terminate(): void
}

export interface Timers {
  set(callback: () => void, ms: number): number
  clear(handle: number): void
}

export interface ForegroundPrefetch extends SnapshotGate {
  /** What the painter paints from now on; null while the diagram shows nothing. */
  configure(settings: PainterSettings | null): void
  /** The bitmap painted for exactly this key, handed over once; null when there is none. */
  take(key: unknown[]): ImageBitmap | null
  dispose(): void
}

interface Waiting {
  seq: number
  snapshot: Snapshot
  show: (snapshot: Snapshot) => void
  timer: number
}

interface Painted {
  seq: number
  key: unknown[]
  bitmap: ImageBitmap
}

const browserTimers: Timers = {
  set: (callback, ms) => window.setTimeout(callback, ms),
  clear: (handle) => window.clearTimeout(handle),
}

export function createForegroundPrefetch(worker: PainterWorker, timers: Timers = browserTimers): ForegroundPrefetch {
  let painting = false
  let stopped = false
  let misses = 0
  let answered = false
  let newestPainted = 0
  let waiting: Waiting | null = null
  let ready: Painted[] = []

  function release(): void {
    if (!waiting) return
    const { snapshot, show, timer } = waiting
    timers.clear(timer)
    waiting = null
    show(snapshot)
  }

  function giveUpWaiting(): void {
    if (!answered && ++misses >= MISSES_BEFORE_GIVING_UP) stopped = true
    release()
  }

  function stop(): void {
    stopped = true
    release()
  }

  function keep(painted: Painted): void {
    ready.push(painted)
    while (ready.length > KEPT_BITMAPS) ready.shift()!.bitmap.close()
  }

  worker.onmessage = ({ data: { seq, settings, bitmap } }) => {
    // A worker without a 2D context answers empty: it will never paint.
    if (!bitmap) return stop()
    if (stopped) return bitmap.close()
    answered = true
    newestPainted = Math.max(newestPainted, seq)
    keep({ seq, key: paintKey(seq, settings), bitmap })
    if (waiting && seq >= waiting.seq) release()
  }
  worker.onerror = stop

  return {
    prepare(snapshot, show) {
      const seq = snapshot.seq
      if (stopped || !painting || seq === undefined || seq <= newestPainted) {
        // A newer snapshot is ready: the one held back is skipped.
        if (waiting) timers.clear(waiting.timer)
        waiting = null
        return show(snapshot)
      }
      // A newer snapshot takes the place of the one waiting, not its time limit.
      const timer = waiting?.timer ?? timers.set(giveUpWaiting, PAINT_WAIT_MS)
      waiting = { seq, snapshot, show, timer }
    },
    configure(settings) {
      painting = settings !== null
      worker.postMessage({ type: 'settings', settings })
      if (!painting) release()
    },
    take(key) {
      const found = ready.find((painted) => sameEntries(painted.key, key))
      if (!found) return null
      // Those painted before it will not be shown any more.
      for (const painted of ready) if (painted.seq < found.seq) painted.bitmap.close()
      ready = ready.filter((painted) => painted.seq > found.seq)
      return found.bitmap
    },
    dispose() {
      worker.terminate()
      stop()
      for (const painted of ready) painted.bitmap.close()
      ready = []
    },
  }
}
