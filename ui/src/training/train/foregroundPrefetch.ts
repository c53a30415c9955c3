// Has the worker paint the foreground of each new snapshot before the view shows it, and keeps
// the bitmap until the diagram takes it in the frame that shows that snapshot. One painting at
// a time: snapshots that arrive meanwhile are skipped for the newest. A worker that fails or
// falls behind never holds the view: past PAINT_WAIT_MS the snapshot is shown anyway, and the
// diagram, finding no bitmap for it, paints it itself.
import type { Snapshot } from '@/core/types'
import { sameEntries } from './keepIdentity'
import type { ForegroundPainted, ForegroundRequest } from './foregroundMessages'
import type { SnapshotGate } from './snapshotGate'

export const PAINT_WAIT_MS = 250

/** What to paint for a snapshot now, and the key a drawing must match to use it. */
export interface ForegroundJob {
  key: unknown[]
  request: Omit<ForegroundRequest, 'id'>
}

export interface PainterWorker {
  postMessage(message: ForegroundRequest): void
  onmessage: ((event: MessageEvent<ForegroundPainted>) => void) | null
  onerror: ((event: ErrorEvent) => void) | null
  terminate(): void
}

export interface Timers {
  set(callback: () => void, ms: number): number
  clear(handle: number): void
}

export interface ForegroundPrefetch extends SnapshotGate {
  /** The bitmap painted for exactly this key, handed over once; null when there is none. */
  take(key: unknown[]): ImageBitmap | null
  dispose(): void
}

interface Preparing {
  snapshot: Snapshot
  show: (snapshot: Snapshot) => void
}

const browserTimers: Timers = {
  set: (callback, ms) => window.setTimeout(callback, ms),
  clear: (handle) => window.clearTimeout(handle),
}

export function createForegroundPrefetch(
  worker: PainterWorker,
  jobFor: (snapshot: Snapshot) => ForegroundJob | null,
  timers: Timers = browserTimers,
): ForegroundPrefetch {
  let nextId = 1
  let painting: (Preparing & { id: number; key: unknown[]; timer: number }) | null = null
  let waiting: Preparing | null = null
  let ready: { key: unknown[]; bitmap: ImageBitmap } | null = null
  let stopped = false

  function start({ snapshot, show }: Preparing): void {
    const job = stopped ? null : jobFor(snapshot)
    if (!job) return show(snapshot)
    const id = nextId++
    painting = { snapshot, show, id, key: job.key, timer: timers.set(() => finish(id), PAINT_WAIT_MS) }
    worker.postMessage({ ...job.request, id })
  }

  function finish(id: number): void {
    if (!painting || painting.id !== id) return
    const { snapshot, show, timer } = painting
    timers.clear(timer)
    painting = null
    show(snapshot)
    const next = waiting
    waiting = null
    if (next) start(next)
  }

  function keep(key: unknown[], bitmap: ImageBitmap): void {
    ready?.bitmap.close()
    ready = { key, bitmap }
  }

  worker.onmessage = ({ data: { id, bitmap } }) => {
    if (painting?.id === id && bitmap) keep(painting.key, bitmap)
    else bitmap?.close()
    // A worker without a 2D context answers every request empty: stop asking it.
    if (!bitmap) stopped = true
    finish(id)
  }
  worker.onerror = () => {
    stopped = true
    if (painting) finish(painting.id)
  }

  return {
    prepare(snapshot, show) {
      if (painting) waiting = { snapshot, show }
      else start({ snapshot, show })
    },
    take(key) {
      if (!ready || !sameEntries(ready.key, key)) return null
      const { bitmap } = ready
      ready = null
      return bitmap
    },
    dispose() {
      stopped = true
      worker.terminate()
      if (painting) finish(painting.id)
      ready?.bitmap.close()
      ready = null
    },
  }
}
