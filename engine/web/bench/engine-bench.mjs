// Training speed of the WebAssembly engine through the Node entry: the standard network
// (784 → 64 → 32 → 10, batches of 32) in "fast" mode, snapshots posted as in the interface,
// on the real MNIST data set (55 000 images trained per epoch, 5 000 validated; written by
// `make real-mnist`). Prints one line per figure.

import { performance } from 'node:perf_hooks'

import { openEngine } from '../tests/engine-fixtures.mjs'
import { realMnist } from './real-mnist.mjs'

const standardSetup = {
  name: 'Entraînement standard',
  architecture: {
    inputSize: 784,
    hidden: [64, 32],
    outputSize: 10,
    activation: 'relu',
  },
  config: {
    learningRate: 0.01,
    momentum: 0.9,
    weightDecay: 0,
    batchSize: 32,
    epochs: 10,
    seed: 42,
    logEvery: 50,
  },
  subset: {},
  validationSize: 5000,
}

const percent = (ratio) => `${(ratio * 100).toFixed(2)} %`

const { train, test } = realMnist()
const engine = await openEngine()
try {
  engine.post({ type: 'datasets', train, test })
  await engine.next((m) => m.type === 'ready')
  engine.post({ type: 'setup', setup: standardSetup })
  await engine.next((m) => m.type === 'snapshot')

  const start = performance.now()
  engine.post({ type: 'run', mode: 'fast', imagesPerSecond: 5 })
  // The first epoch's end marks the pure training rate (its validation included).
  const firstEpoch = await engine.next((m) => m.type === 'snapshot' && m.snapshot.epochs.length >= 1, 600000)
  const firstEpochSeconds = (performance.now() - start) / 1000
  const done = await engine.next((m) => m.type === 'snapshot' && m.snapshot.status === 'done', 600000)
  const totalSeconds = (performance.now() - start) / 1000

  const snapshots = engine.messages.filter((m) => m.type === 'snapshot').length
  const rate = firstEpoch.snapshot.samplesSeen / firstEpochSeconds
  console.log(`engine_wasm_train_img_per_s: ${Math.round(rate)} img/s`)
  console.log(`engine_wasm_standard_10_epochs_s: ${totalSeconds.toFixed(2)} s`)
  console.log(
    `engine_wasm_run_details: ${done.snapshot.samplesSeen} images, ${snapshots} snapshots, ` +
      `engine computing time ${(done.snapshot.elapsedMs / 1000).toFixed(2)} s, ` +
      `validation accuracy ${percent(firstEpoch.snapshot.epochs[0].valAccuracy)} after the first epoch, ` +
      `${percent(done.snapshot.epochs.at(-1).valAccuracy)} after the last`,
  )
} finally {
  engine.close()
}
