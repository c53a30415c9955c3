// fetch's answer read whole in a worker of its own, or in the page where no worker can be
// started. What it gives is read like a fetch answer: its status, its type, its body once.
import { fetchBytes, type FetchedBytes } from './fetchBytes'
import { moduleWorker, runWorkerTask, type TaskWorker } from './workerTask'

export const FETCH_CRASH_TEXT = 'La lecture s’est interrompue'

const startFetcher = () =>
  moduleWorker(() => new Worker(new URL('./fetchBytes.worker.ts', import.meta.url), { type: 'module' }))

function answerOf(fetched: FetchedBytes) {
  return {
    ok: fetched.ok,
    status: fetched.status,
    headers: new Headers({ 'Content-Type': fetched.contentType }),
    arrayBuffer: async () => fetched.body,
    text: async () => new TextDecoder().decode(fetched.body),
  }
}

export type FetchedAnswer = ReturnType<typeof answerOf>

export async function fetchOffThread(
  url: string,
  init: RequestInit = {},
  start: () => TaskWorker | null = startFetcher,
): Promise<FetchedAnswer> {
  const fetched = await runWorkerTask(start(), {
    input: { url, init },
    transfer: [],
    inPage: async () => (await fetchBytes({ url, init })).result,
    crashText: FETCH_CRASH_TEXT,
  })
  return answerOf(fetched)
}
