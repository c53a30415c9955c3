// The engine's module worker: creates the WebAssembly engine once and relays messages both
// ways. Everything about training lives in the engine; this file only connects it to the
// worker's message port. Typed arrays in the engine's replies are fresh copies, so their
// buffers are transferred rather than copied again.

import createQuorvaneEngineModule from '@engine-build/wasm/quorvane-engine.mjs'
import wasmUrl from '@engine-build/wasm/quorvane-engine.wasm?url'
import { createSnapshotRelay } from '@/core/snapshotRelay'
import { createForegroundPaintAhead } from '@/training/train/foregroundBitmap'

interface EngineHandle {
  post(message: unknown): void
  close(): void
}

const port = self as unknown as DedicatedWorkerGlobalScope
// The diagram's neurons and labels are painted here, as each snapshot leaves the engine, and
// travel with it.
const snapshots = createSnapshotRelay(
  (message, transfer) => port.postMessage(message, transfer),
  createForegroundPaintAhead(),
)

const engine: Promise<EngineHandle> = createQuorvaneEngineModule({
  // The .wasm is emitted by Vite as a hashed asset; the loader must fetch that name.
  locateFile: () => wasmUrl,
}).then((module) =>
  module.openEngine((message: unknown, transfer: ArrayBuffer[]) => snapshots.relay(message, transfer)),
)

engine.catch((error: unknown) => {
  port.postMessage({
    type: 'error',
    message: `Moteur indisponible : ${String(error)}`,
  })
})

// Messages that arrive while the module loads wait on the same promise, in arrival order. A
// request that cannot reach the engine is still answered, so that nothing waits for ever.
port.onmessage = (event: MessageEvent) => {
  if (snapshots.control(event.data)) return
  void engine
    .then((handle) => handle.post(event.data))
    .catch((error: unknown) => {
      const requestId = (event.data as { requestId?: unknown } | null)?.requestId
      if (requestId === undefined) return
      port.postMessage({ type: 'error', requestId, message: `Moteur indisponible : ${String(error)}` })
    })
}
