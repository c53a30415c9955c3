// The worker's side of a worker task: it says it is ready, then answers the one request it gets.

export interface Worked<T> {
  result: T
  /** Buffers of the result to move back to the page instead of copying them. */
  transfer: ArrayBuffer[]
}

export type TaskAnswer =
  | { reply: { type: 'done'; result: unknown }; transfer: ArrayBuffer[] }
  | { reply: { type: 'failed'; message: string }; transfer: [] }

/** The reply to one request, apart from the worker's globals so that tests can run it. */
export async function answerTask<I, T>(
  work: (input: I) => Worked<T> | Promise<Worked<T>>,
  input: I,
): Promise<TaskAnswer> {
  try {
    const { result, transfer } = await work(input)
    return { reply: { type: 'done', result }, transfer }
  } catch (error) {
    return { reply: { type: 'failed', message: error instanceof Error ? error.message : String(error) }, transfer: [] }
  }
}

export function serveTask<I, T>(work: (input: I) => Worked<T> | Promise<Worked<T>>): void {
  self.onmessage = async (event: MessageEvent<I>) => {
    const { reply, transfer } = await answerTask(work, event.data)
    self.postMessage(reply, { transfer })
  }
  self.postMessage({ type: 'ready' })
}
