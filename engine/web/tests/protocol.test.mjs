// The WebAssembly engine behind the Node entry: the protocol end to end, with typed arrays
// crossing as typed arrays.

import assert from 'node:assert/strict'
import { test } from 'node:test'

import { openEngine, smallSetup, syntheticDatasetsMessage } from './engine-fixtures.mjs'

const isSnapshot = (status) => (message) =>
  message.type === 'snapshot' && (!status || message.snapshot.status === status)

test('datasets, setup and steps answer with snapshots whose arrays are typed', async () => {
  const engine = await openEngine()
  try {
    engine.post(syntheticDatasetsMessage(1200, 200))
    assert.deepEqual(await engine.next((m) => m.type === 'ready'), {
      type: 'ready',
      trainCount: 1200,
      testCount: 200,
    })

    engine.post({ type: 'setup', setup: smallSetup() })
    const fresh = (await engine.next(isSnapshot('idle'))).snapshot
    assert.deepEqual(fresh.setup, smallSetup())
    assert.ok(fresh.params instanceof Float32Array)
    assert.equal(fresh.params.length, 784 * 8 + 8 + 8 * 10 + 10)
    assert.deepEqual(fresh.sizes, [784, 8, 10])
    assert.equal(fresh.current, null)

    engine.post({ type: 'step', kind: 'sample' })
    const stepped = (await engine.next(isSnapshot('paused'))).snapshot
    assert.equal(stepped.samplesSeen, 1)
    assert.ok(stepped.current.pixels instanceof Uint8Array)
    assert.equal(stepped.current.pixels.length, 784)
    assert.ok(stepped.input instanceof Float32Array)
    assert.ok(stepped.probabilities instanceof Float32Array)
    for (const layer of stepped.layers) {
      for (const values of [layer.z, layer.a, layer.dz]) assert.ok(values instanceof Float32Array)
    }
    assert.ok(stepped.focus.weights instanceof Float32Array)
    assert.equal(stepped.focus.weights.length, 784)
    const sum = stepped.probabilities.reduce((a, b) => a + b, 0)
    assert.ok(Math.abs(sum - 1) < 1e-5)
  } finally {
    engine.close()
  }
})

test('a fast run trains on the real timer until done, with history sent once', async () => {
  const engine = await openEngine()
  try {
    engine.post(syntheticDatasetsMessage(1200, 200))
    engine.post({ type: 'setup', setup: smallSetup() })
    engine.post({ type: 'run', mode: 'fast', imagesPerSecond: 5 })
    const done = (await engine.next(isSnapshot('done'))).snapshot
    assert.equal(done.samplesSeen, 2200)
    assert.deepEqual(done.checkpointEpochs, [0, 1, 2])
    assert.equal(done.epochs.length, 2)
    const batches = engine.messages.filter(isSnapshot()).flatMap((m) => m.snapshot.newHistory.map((p) => p.batch))
    assert.deepEqual(
      batches,
      Array.from({ length: 14 }, (_, k) => 5 * (k + 1)),
    )
  } finally {
    engine.close()
  }
})

test('a diverged run reports its losses as NaN or infinities, never as null', async () => {
  const engine = await openEngine()
  try {
    engine.post(syntheticDatasetsMessage(1200, 200))
    // A momentum of 1,5 (sent as the learner typed it) makes every step larger than the last;
    // a learning rate of 10 alone only saturates this small network's loss at -ln(1e-12).
    const setup = smallSetup()
    setup.config = { ...setup.config, learningRate: 0.01, momentum: 1.5, batchSize: 4, epochs: 1 }
    engine.post({ type: 'setup', setup })
    await engine.next(isSnapshot('idle'))
    const nonFinite = (value) => typeof value === 'number' && !Number.isFinite(value)
    // 200 of the epoch's 275 batches: the running loss is read before the epoch resets it.
    for (let k = 0; k < 200; k++) engine.post({ type: 'step', kind: 'batch' })
    const midway = (await engine.next((m) => isSnapshot('paused')(m) && m.snapshot.batch === 200)).snapshot
    assert.ok(nonFinite(midway.running.loss), `running loss ${midway.running.loss}`)

    engine.post({ type: 'step', kind: 'epoch' })
    const done = (await engine.next(isSnapshot('done'))).snapshot
    const [record] = done.epochs
    assert.ok(nonFinite(record.trainLoss) && nonFinite(record.valLoss), JSON.stringify(record))
    const history = engine.messages.filter(isSnapshot()).flatMap((m) => m.snapshot.newHistory)
    assert.ok(nonFinite(history.at(-1).loss))

    engine.post({ type: 'evaluate', requestId: 1, on: 'test' })
    engine.post({ type: 'inspect', requestId: 2, source: { kind: 'test', index: 0 } })
    const evaluation = (await engine.next((m) => m.type === 'evaluation')).evaluation
    const inspection = (await engine.next((m) => m.type === 'inspection')).inspection
    assert.ok(nonFinite(evaluation.loss) && nonFinite(inspection.loss))
  } finally {
    engine.close()
  }
})

test('requests get their replies with the request number, typed where they carry vectors', async () => {
  const engine = await openEngine()
  try {
    engine.post(syntheticDatasetsMessage(1200, 200))
    engine.post({ type: 'setup', setup: smallSetup() })
    engine.post({ type: 'step', kind: 'epoch' })
    engine.take()

    const pixels = new Float32Array(784)
    for (let column = 4; column < 24; column++) pixels[7 * 28 + column] = 1
    engine.post({
      type: 'inspect',
      requestId: 1,
      source: { kind: 'pixels', input: pixels, label: null },
    })
    const inspection = (await engine.next((m) => m.requestId === 1)).inspection
    assert.equal(inspection.label, null)
    assert.equal(inspection.loss, null)
    for (const name of ['input', 'probabilities', 'dInput', 'saliency'])
      assert.ok(inspection[name] instanceof Float32Array, name)
    assert.ok(inspection.z.every((values) => values instanceof Float32Array))
    assert.deepEqual(Array.from(inspection.input), Array.from(pixels))

    // Plain arrays are accepted wherever a typed array is.
    engine.post({
      type: 'inspect',
      requestId: 2,
      source: { kind: 'pixels', input: Array.from(pixels), label: 2 },
    })
    const plain = (await engine.next((m) => m.requestId === 2)).inspection
    assert.deepEqual(Array.from(plain.probabilities), Array.from(inspection.probabilities))

    engine.post({ type: 'evaluate', requestId: 3, on: 'validation' })
    const evaluation = (await engine.next((m) => m.requestId === 3)).evaluation
    assert.equal(evaluation.count, 100)
    assert.equal(
      evaluation.confusion.flat().reduce((a, b) => a + b, 0),
      100,
    )

    engine.post({ type: 'checkpoint', requestId: 4, epoch: 1 })
    const checkpoint = await engine.next((m) => m.requestId === 4)
    assert.equal(checkpoint.type, 'checkpointParams')
    assert.ok(checkpoint.params instanceof Float32Array)

    engine.post({ type: 'checkpoint', requestId: 5, epoch: 3 })
    assert.deepEqual(await engine.next((m) => m.requestId === 5), {
      type: 'error',
      requestId: 5,
      message: 'Pas de copie des poids pour l’epoch 3',
    })

    // The checkpoint after the one epoch holds the current weights: its score on the
    // validation images is the ordinary evaluation's, to the bit.
    engine.post({ type: 'evaluateCheckpoint', requestId: 6, epoch: 1, on: 'validation' })
    assert.deepEqual(await engine.next((m) => m.requestId === 6), {
      type: 'checkpointEvaluation',
      requestId: 6,
      epoch: 1,
      on: 'validation',
      evaluation,
    })
  } finally {
    engine.close()
  }
})

test('export then load brings back the same network, the snapshot before the reply', async () => {
  const engine = await openEngine()
  try {
    engine.post(syntheticDatasetsMessage(1200, 200))
    engine.post({ type: 'setup', setup: smallSetup() })
    engine.post({ type: 'step', kind: 'epoch' })
    engine.post({ type: 'pause' })
    const trained = (await engine.next(isSnapshot('paused'))).snapshot
    engine.take()

    engine.post({
      type: 'export',
      requestId: 7,
      name: 'mon modèle',
      withCheckpoints: true,
    })
    const exported = await engine.next((m) => m.requestId === 7)
    assert.equal(exported.type, 'exported')
    assert.ok(exported.bytes instanceof Uint8Array)
    assert.equal(exported.meta.name, 'mon modèle')
    assert.match(exported.meta.createdAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
    assert.equal(exported.meta.payloadBytes, 4 * trained.params.length * 3)

    engine.post({ type: 'step', kind: 'batch' })
    engine.take()
    engine.post({ type: 'load', requestId: 8, bytes: exported.bytes }, [exported.bytes.buffer])
    const [snapshot, loaded] = [await engine.next(() => true), await engine.next(() => true)]
    assert.equal(snapshot.type, 'snapshot')
    assert.deepEqual(loaded, {
      type: 'loaded',
      requestId: 8,
      meta: exported.meta,
    })
    assert.equal(snapshot.snapshot.status, 'done')
    assert.deepEqual(snapshot.snapshot.params, trained.params)
    assert.deepEqual(snapshot.snapshot.checkpointEpochs, [0, 1])
  } finally {
    engine.close()
  }
})

test('unknown messages are ignored and malformed ones answered with an error', async () => {
  const engine = await openEngine()
  try {
    engine.post({ type: 'bonjour', requestId: 1 })
    engine.post('texte')
    engine.post(null)
    engine.post(undefined)
    engine.post({ type: 'evaluate', requestId: 2n, on: 'test' })
    engine.post({ type: 'evaluate', requestId: 3, on: 'test' })
    engine.post({
      type: 'datasets',
      train: {
        count: 1,
        width: 28,
        height: 28,
        images: new Float32Array(784),
        labels: new Uint8Array(1),
      },
    })
    await engine.next((m) => m.type === 'error' && m.message === 'Dataset invalide')
    assert.deepEqual(engine.messages, [
      { type: 'error', requestId: 2n, message: 'Message illisible' },
      {
        type: 'error',
        requestId: 3,
        message: 'Dataset MNIST pas encore chargé',
      },
      { type: 'error', message: 'Dataset invalide' },
    ])
    // Still alive.
    engine.post(syntheticDatasetsMessage(1100, 10))
    assert.equal((await engine.next((m) => m.type === 'ready')).trainCount, 1100)
  } finally {
    engine.close()
  }
})

test('in a browser’s worker a fast run yields through zero timeouts only, and a pause is taken between slices', async (t) => {
  // Browsers have no setImmediate; a MessageChannel yield would wait on WebKit's page thread.
  const { setImmediate: immediate, MessageChannel: channel } = globalThis
  globalThis.setImmediate = undefined
  globalThis.MessageChannel = class {
    constructor() {
      throw new Error('MessageChannel used by the engine')
    }
  }
  const zeroTimeouts = t.mock.method(globalThis, 'setTimeout')
  let engine
  try {
    engine = await openEngine()
  } finally {
    globalThis.setImmediate = immediate
    globalThis.MessageChannel = channel
  }
  try {
    engine.post(syntheticDatasetsMessage(1200, 200))
    // Many slices' worth: once the module is compiled (the tests before this one warm it), the
    // small network trained fifty epochs inside the first 40 ms slice, and the run was done
    // before a running snapshot could ask for a pause.
    const epochs = 1000
    engine.post({ type: 'setup', setup: smallSetup({ config: { ...smallSetup().config, epochs } }) })
    engine.post({ type: 'run', mode: 'fast', imagesPerSecond: 5 })
    await engine.next((m) => isSnapshot('running')(m) && m.snapshot.samplesSeen > 0)
    engine.post({ type: 'pause' })
    const paused = (await engine.next(isSnapshot('paused'))).snapshot
    assert.ok(paused.samplesSeen < epochs * 1100, `${paused.samplesSeen} images seen before the pause`)
    assert.ok(zeroTimeouts.mock.calls.filter((call) => call.arguments[1] === 0).length > 0)
  } finally {
    engine.close()
  }
})
