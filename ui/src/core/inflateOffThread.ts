// Fetches and inflates a gzip file in a worker of its own, or in the page where no worker can be
// started. Given bytes are moved to the worker: a caller that keeps them passes a copy.
import { inflateInPage } from './gunzip'
import { moduleWorker, runWorkerTask, type TaskWorker } from './workerTask'

export const INFLATE_CRASH_TEXT = 'La décompression s’est interrompue'

const startInflater = () =>
  moduleWorker(() => new Worker(new URL('./inflate.worker.ts', import.meta.url), { type: 'module' }))

export function inflateOffThread(
  source: string | Uint8Array,
  start: () => TaskWorker | null = startInflater,
): Promise<Uint8Array | null> {
  return runWorkerTask(start(), {
    input: source,
    transfer: typeof source === 'string' ? [] : [source.buffer as ArrayBuffer],
    inPage: () => inflateInPage(source),
    crashText: INFLATE_CRASH_TEXT,
  })
}
