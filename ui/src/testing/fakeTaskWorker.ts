// A worker for tests of worker tasks: it runs the real worker's work on a later turn and moves
// buffers both ways as a browser does (the sender's arrays are left empty), so a copy that should
// have been a move, or a buffer named twice in a transfer list, shows.
import type { TaskReply, TaskWorker } from '@/core/workerTask'
import { answerTask, type Worked } from '@/core/workerTaskAnswer'

export type FakeWorkerBehaviour = 'answers' | 'fails to load' | 'crashes'

export function fakeTaskWorker<I, T>(
  work: (input: I) => Worked<T> | Promise<Worked<T>>,
  behaviour: FakeWorkerBehaviour = 'answers',
) {
  const log: string[] = []
  const deliver = (data: TaskReply<unknown>) => worker.onmessage?.({ data } as MessageEvent<TaskReply<unknown>>)
  const fail = (message: string) => worker.onerror?.({ message, preventDefault() {} } as ErrorEvent)
  const worker: TaskWorker = {
    onmessage: null,
    onerror: null,
    postMessage(message, { transfer }) {
      log.push('request')
      const received = structuredClone(message, { transfer }) as I
      setTimeout(async () => {
        if (behaviour === 'crashes') return fail('out of memory')
        const { reply, transfer: back } = await answerTask(work, received)
        deliver(structuredClone(reply, { transfer: back }))
      })
    },
    terminate: () => log.push('terminated'),
  }
  setTimeout(() => (behaviour === 'fails to load' ? fail('') : deliver({ type: 'ready' })))
  return { worker, log }
}
