// One piece of heavy work done by a fresh worker, so that the page's thread stays free while it
// runs. The worker says it is ready before anything is moved to it: buffers moved into a worker
// whose script failed to load would be lost. When no worker can be started (unit tests, a script
// that does not load), the page does the same work itself, with the same results and texts.

/** What the page needs of a worker; tests hand in fakes with the same shape. */
export interface TaskWorker {
  postMessage(message: unknown, options: { transfer: Transferable[] }): void
  onmessage: ((event: MessageEvent<TaskReply<unknown>>) => void) | null
  onerror: ((event: ErrorEvent) => void) | null
  terminate(): void
}

/** Failures cross as their text: the page shows exactly the message the work produced. */
export type TaskReply<T> = { type: 'ready' } | { type: 'done'; result: T } | { type: 'failed'; message: string }

export interface WorkerTask<T> {
  input: unknown
  /** Buffers of the input to move to the worker instead of copying them. */
  transfer: ArrayBuffer[]
  inPage: () => T | Promise<T>
  /** The failure's text when the worker itself dies during the work. */
  crashText: string
}

/** Resolves true once the worker's script runs, false when it could not be loaded. */
function workerStarted(worker: TaskWorker): Promise<boolean> {
  return new Promise((resolve) => {
    worker.onmessage = (event) => resolve(event.data.type === 'ready')
    worker.onerror = (event) => {
      event.preventDefault()
      resolve(false)
    }
  })
}

function answerOf<T>(worker: TaskWorker, task: WorkerTask<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const reply = event.data as TaskReply<T>
      if (reply.type === 'done') resolve(reply.result)
      else if (reply.type === 'failed') reject(new Error(reply.message))
    }
    worker.onerror = (event) => {
      event.preventDefault()
      reject(new Error(event.message ? `${task.crashText} : ${event.message}` : task.crashText))
    }
    worker.postMessage(task.input, { transfer: task.transfer })
  })
}

export async function runWorkerTask<T>(worker: TaskWorker | null, task: WorkerTask<T>): Promise<T> {
  if (!worker) return task.inPage()
  try {
    if (!(await workerStarted(worker))) return await task.inPage()
    return await answerOf(worker, task)
  } finally {
    worker.terminate()
  }
}

/** A module worker from its script's address, or null where the page cannot start one. */
export function moduleWorker(start: () => Worker): TaskWorker | null {
  if (typeof Worker === 'undefined') return null
  try {
    return start() as unknown as TaskWorker
  } catch {
    return null
  }
}
