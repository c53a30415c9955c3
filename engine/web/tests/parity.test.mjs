// The same messages give bit-identical results natively and in WebAssembly. The native side
// is build/engine/native/service_parity_digest (engine/service/tools/parity_run.cpp); the
// messages and the digest below repeat that file's, field for field.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'

import { engineBuild, openEngine, syntheticDatasetsMessage } from './engine-fixtures.mjs'
import { Fnv1a } from './fnv1a.mjs'

const paritySetup = {
  name: 'parité',
  architecture: {
    inputSize: 784,
    hidden: [16],
    outputSize: 10,
    activation: 'relu',
  },
  config: {
    learningRate: 0.05,
    momentum: 0.9,
    weightDecay: 0.001,
    batchSize: 32,
    epochs: 2,
    seed: 7,
    logEvery: 5,
  },
  subset: {},
  validationSize: 100,
}

function parityDigest(messages) {
  const hash = new Fnv1a()
  const snapshots = messages.filter((m) => m.type === 'snapshot').map((m) => m.snapshot)
  const last = snapshots.at(-1)
  const history = snapshots.flatMap((s) => s.newHistory)
  hash.bytes(last.params)
  for (const point of history) {
    for (const field of ['epoch', 'batch', 'samplesSeen', 'loss', 'accuracy']) hash.number(point[field])
    for (const value of point.gradNorm) hash.number(value)
    for (const value of point.tracked) hash.number(value)
  }
  for (const record of last.epochs) {
    for (const field of ['epoch', 'trainLoss', 'trainAccuracy']) hash.number(record[field])
    hash.number(record.valLoss ?? -1)
    hash.number(record.valAccuracy ?? -1)
  }
  const checkpoint = messages.find((m) => m.type === 'checkpointParams')
  if (checkpoint) hash.bytes(checkpoint.params)
  return {
    digest: hash.hex(),
    params: last.params.length,
    history: history.length,
  }
}

test('a short training run is bit-identical natively and in WebAssembly', async () => {
  const nativeTool = path.join(engineBuild, 'native/service_parity_digest')
  assert.ok(existsSync(nativeTool), `${nativeTool} is missing: build the native engine first`)
  const native = JSON.parse(execFileSync(nativeTool, { encoding: 'utf8' }))

  const engine = await openEngine()
  try {
    engine.post(syntheticDatasetsMessage(1200, 200))
    engine.post({ type: 'setup', setup: paritySetup })
    for (const kind of ['phase', 'phase', 'phase', 'sample', 'batch', 'epoch']) engine.post({ type: 'step', kind })
    engine.post({ type: 'run', mode: 'fast', imagesPerSecond: 5 })
    await engine.next((m) => m.type === 'snapshot' && m.snapshot.status === 'done')
    engine.post({ type: 'checkpoint', requestId: 1, epoch: 1 })
    await engine.next((m) => m.type === 'checkpointParams')
    assert.deepEqual(parityDigest(engine.messages), native)
    assert.equal(native.history, 14)
  } finally {
    engine.close()
  }
})
