// The pinned runs of engine/service/tests/pinned_runs.json through the WebAssembly build:
// each must give the digest written there, the same one the native build gives
// (engine/service/tools/pinned_runs.cpp, whose run and digest this file repeats field for field).

import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'

import { packagedDigits } from '../bench/packaged-digits.mjs'
import { openEngine, repositoryRoot } from './engine-fixtures.mjs'
import { Fnv1a } from './fnv1a.mjs'

const pinned = JSON.parse(readFileSync(path.join(repositoryRoot, 'engine/service/tests/pinned_runs.json'), 'utf8'))

function datasetSlice(digits, [begin, end], name) {
  return {
    name,
    count: end - begin,
    width: 28,
    height: 28,
    images: digits.images.slice(begin * 784, end * 784),
    labels: digits.labels.slice(begin, end),
  }
}

async function runPinned(digits, setup) {
  const engine = await openEngine()
  try {
    engine.post({
      type: 'datasets',
      train: datasetSlice(digits, pinned.data.train, 'MNIST entraînement'),
      test: datasetSlice(digits, pinned.data.test, 'MNIST test'),
    })
    const drawings = datasetSlice(digits, pinned.data.drawings, 'dessins')
    engine.post({ type: 'userDigits', images: drawings.images, labels: drawings.labels })
    engine.post({ type: 'setup', setup })
    for (const kind of pinned.steps) engine.post({ type: 'step', kind })
    engine.post({ type: 'run', mode: 'fast', imagesPerSecond: 5 })
    await engine.next((m) => m.type === 'snapshot' && m.snapshot.status === 'done')
    engine.post({ type: 'inspect', requestId: 1, source: { kind: 'test', index: 0 } })
    engine.post({ type: 'evaluate', requestId: 2, on: 'test' })
    engine.post({ type: 'checkpoint', requestId: 3, epoch: 1 })
    await engine.next((m) => m.type === 'checkpointParams')
    return engine.messages
  } finally {
    engine.close()
  }
}

function pinnedDigest(messages) {
  const hash = new Fnv1a()
  const number = (value) => hash.number(typeof value === 'number' ? value : -1)
  const lastOfType = (type) => messages.findLast((m) => m.type === type)
  const snapshot = lastOfType('snapshot').snapshot

  hash.bytes(snapshot.params)
  snapshot.lastUpdate.gradNorm.forEach(number)
  snapshot.lastUpdate.maxWeightDelta.forEach(number)
  number(snapshot.running.loss)
  number(snapshot.running.accuracy)
  for (const layer of snapshot.layers) for (const field of ['z', 'a', 'dz']) hash.bytes(layer[field])

  for (const message of messages) {
    if (message.type !== 'snapshot') continue
    for (const point of message.snapshot.newHistory) {
      for (const field of ['epoch', 'batch', 'samplesSeen', 'loss', 'accuracy']) number(point[field])
      point.gradNorm.forEach(number)
      point.tracked.forEach(number)
    }
  }
  for (const record of snapshot.epochs) {
    for (const field of ['epoch', 'trainLoss', 'trainAccuracy', 'valLoss', 'valAccuracy']) number(record[field])
  }

  const inspection = lastOfType('inspection').inspection
  for (const array of inspection.z) hash.bytes(array)
  for (const array of inspection.a) hash.bytes(array)
  hash.bytes(inspection.probabilities)
  number(inspection.prediction)
  number(inspection.loss)
  for (const array of inspection.dz) hash.bytes(array)
  hash.bytes(inspection.dInput)
  hash.bytes(inspection.saliency)

  const evaluation = lastOfType('evaluation').evaluation
  number(evaluation.loss)
  number(evaluation.accuracy)
  for (const row of evaluation.confusion) row.forEach(number)

  hash.bytes(lastOfType('checkpointParams').params)
  return hash.hex()
}

test('every pinned run gives its pinned digest in WebAssembly', async () => {
  const digits = packagedDigits()
  assert.equal(pinned.runs.length, 4)
  for (const run of pinned.runs) {
    const messages = await runPinned(digits, run.setup)
    assert.deepEqual(
      messages.filter((m) => m.type === 'error'),
      [],
    )
    assert.equal(pinnedDigest(messages), run.digest, run.setup.name)
  }
})
