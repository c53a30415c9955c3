// Fakes for the store's two boundaries: the engine worker and the host adapter.
import { vi } from 'vitest'
import { attachEngine, resetEngineClient, type EngineEndpoint } from '@/core/engineClient'
import type { HostAdapter } from '@/core/hostAdapter'
import type { EngineInbound, EngineOutbound } from '@/core/types'

export class FakeWorker implements EngineEndpoint {
  posted: Array<{ message: EngineInbound; transfer: Transferable[] }> = []
  onmessage: ((event: MessageEvent) => void) | null = null
  onerror: ((event: ErrorEvent) => void) | null = null

  postMessage(message: unknown, transfer: Transferable[]): void {
    this.posted.push({ message: message as EngineInbound, transfer })
  }

  /** Delivers a message as if the engine had sent it. */
  send(message: EngineOutbound): void {
    this.onmessage?.({ data: message } as MessageEvent)
  }

  ofType<T extends EngineInbound['type']>(type: T): Array<Extract<EngineInbound, { type: T }>> {
    return this.posted.map((p) => p.message).filter((m): m is Extract<EngineInbound, { type: T }> => m.type === type)
  }

  /** Answers the last posted request with `reply` (its requestId is filled in). */
  answerLast(reply: Record<string, unknown>): void {
    const last = [...this.posted].reverse().find((p) => 'requestId' in p.message)
    if (!last) throw new Error('no request posted')
    this.send({ ...reply, requestId: (last.message as { requestId: number }).requestId } as EngineOutbound)
  }
}

export function freshEngine(): FakeWorker {
  resetEngineClient()
  const worker = new FakeWorker()
  attachEngine(worker)
  return worker
}

export function fakeHost(overrides: Partial<HostAdapter> = {}): HostAdapter {
  return {
    kind: 'test',
    dataLocation: vi.fn(async () => '/donnees'),
    mnistStatus: vi.fn(async () => ({ directory: '/donnees/mnist', ready: true, files: [] })),
    mnistDownload: vi.fn(async () => ({ directory: '/donnees/mnist', ready: true, files: [] })),
    mnistRead: vi.fn(async () => new Uint8Array()),
    mnistImport: vi.fn(async () => null),
    modelSave: vi.fn(async () => 'id-1'),
    modelList: vi.fn(async () => []),
    modelLoad: vi.fn(async () => new Uint8Array(8)),
    modelDelete: vi.fn(async () => undefined),
    modelExport: vi.fn(async () => null),
    modelExportOnnx: vi.fn(async () => null),
    modelImport: vi.fn(async () => null),
    userDigitsLoad: vi.fn(async () => '[]'),
    userDigitsSave: vi.fn(async () => undefined),
    ...overrides,
  }
}

/** Lets pending promise continuations run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
