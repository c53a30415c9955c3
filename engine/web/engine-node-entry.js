// @ts-check
// Appended after the engine's Node build (build/engine/engine-node.cjs): the module's only
// export is createEngine, which runs a fresh engine behind the same messages as the worker.
// Each engine gets its own module instance, so engines never share state.

/**
 * @param {(message: any, transfer: ArrayBuffer[]) => void} onMessage
 * @returns {Promise<{ post(message: unknown, transfer?: unknown[]): void, close(): void }>}
 */
async function createEngine(onMessage) {
  const path = require('path')
  const fs = require('fs')
  // The generated loader cannot fetch a file path under Node: hand it the bytes.
  const wasmBinary = fs.readFileSync(path.join(__dirname, 'engine-node.wasm'))
  const instance = await createQuorvaneEngineModule({ wasmBinary })
  const engine = instance.openEngine(onMessage)
  return {
    // Same thread: nothing to transfer, but the argument is accepted like the worker's.
    post(message, _transfer) {
      engine.post(message)
    },
    close() {
      engine.close()
    },
  }
}

module.exports = { createEngine }
