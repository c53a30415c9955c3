// The WebAssembly engine at the edges of its memory and of the system timer: every request
// still gets its answer, in French, and a slow pace stays slow.

import assert from 'node:assert/strict'
import { test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { openEngine, smallSetup, syntheticDatasetsMessage } from './engine-fixtures.mjs'

const snapshotSeeing = (samples) => (m) => m.type === 'snapshot' && m.snapshot.samplesSeen === samples

test('a model too large to enter the module is answered, and the engine lives on', async () => {
  const engine = await openEngine()
  try {
    // More than the module's 2 GiB: the copy into its memory cannot be made. The pages are
    // never written, so the system does not really provide them.
    engine.post({ type: 'load', requestId: 5, bytes: new Uint8Array(2 ** 31 + 8) })
    assert.deepEqual(await engine.next((m) => m.type === 'error'), {
      type: 'error',
      requestId: 5,
      message: 'Mémoire insuffisante',
    })
    engine.post({ type: 'evaluate', requestId: 6, on: 'test' })
    assert.equal((await engine.next((m) => m.requestId === 6)).message, 'Dataset MNIST pas encore chargé')
  } finally {
    engine.close()
  }
})

test('a pace of one image per 10^10 ms waits that long, in steps the system timer holds', async (t) => {
  const engine = await openEngine()
  try {
    engine.post(syntheticDatasetsMessage(1200, 200))
    engine.post({ type: 'setup', setup: smallSetup() })
    engine.post({ type: 'run', mode: 'paced', imagesPerSecond: 1e-7 })
    await engine.next(snapshotSeeing(1))
    // A delay the timer cannot hold used to fire at once, training image after image.
    await sleep(200)
    assert.equal(engine.take().filter((m) => m.type === 'snapshot').length, 0)
    engine.post({ type: 'pause' })

    // The chained steps still add up to the whole wait. The mock clock runs a timer set
    // during a tick from the tick's end, so the steps are ticked one by one.
    t.mock.timers.enable({ apis: ['setTimeout'] })
    engine.post({ type: 'run', mode: 'paced', imagesPerSecond: 1e-7 })
    await engine.next(snapshotSeeing(2))
    const longestTimeout = 2 ** 31 - 1
    let waited = 0
    for (; 1e10 - waited > longestTimeout; waited += longestTimeout) t.mock.timers.tick(longestTimeout)
    t.mock.timers.tick(1e10 - waited - 1)
    assert.equal(engine.take().filter((m) => m.type === 'snapshot').length, 0)
    t.mock.timers.tick(1)
    assert.equal((await engine.next(snapshotSeeing(3))).snapshot.status, 'running')
  } finally {
    t.mock.timers.reset()
    engine.close()
  }
})
