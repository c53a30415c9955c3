import { describe, expect, it } from 'vitest'
import { runWorkerTask, type WorkerTask } from './workerTask'
import { fakeTaskWorker, type FakeWorkerBehaviour } from '@/testing/fakeTaskWorker'

const double = (input: Uint8Array) => {
  if (input[0] === 0) throw new Error('Zéro refusé')
  const result = input.map((v) => v * 2)
  return { result, transfer: [result.buffer] }
}

const task = (input: Uint8Array): WorkerTask<Uint8Array> => ({
  input,
  transfer: [input.buffer as ArrayBuffer],
  inPage: () => double(input).result,
  crashText: 'Le calcul s’est interrompu',
})

describe('runWorkerTask', () => {
  it('moves the input to the worker and the result back', async () => {
    const input = Uint8Array.of(1, 2, 3)
    const { worker, log } = fakeTaskWorker(double)
    expect(Array.from(await runWorkerTask(worker, task(input)))).toEqual([2, 4, 6])
    expect(input.byteLength).toBe(0)
    expect(log).toEqual(['request', 'terminated'])
  })

  it.each<[string, FakeWorkerBehaviour | null]>([
    ['no worker can be started', null],
    ['the worker’s script does not load', 'fails to load'],
  ])('works in the page, on intact input, when %s', async (_, behaviour) => {
    const input = Uint8Array.of(1, 2, 3)
    const fake = behaviour && fakeTaskWorker(double, behaviour)
    expect(Array.from(await runWorkerTask(fake ? fake.worker : null, task(input)))).toEqual([2, 4, 6])
    expect(input.byteLength).toBe(3)
    if (fake) expect(fake.log).toEqual(['terminated'])
  })

  it.each<[string, FakeWorkerBehaviour, Uint8Array, string]>([
    ['the work fails', 'answers', Uint8Array.of(0), 'Zéro refusé'],
    ['the worker dies', 'crashes', Uint8Array.of(1), 'Le calcul s’est interrompu : out of memory'],
  ])('fails with its text when %s', async (_, behaviour, input, message) => {
    const { worker, log } = fakeTaskWorker(double, behaviour)
    await expect(runWorkerTask(worker, task(input))).rejects.toThrow(new Error(message))
    expect(log).toEqual(['request', 'terminated'])
  })
})
