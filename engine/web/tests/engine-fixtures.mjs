// Shared by the Node tests and the benchmark: the built Node entry, an engine whose messages
// are collected in order, and the synthetic digits of the native tests (same generator,
// same bytes), so that a run can be compared with the native build bit for bit.

import { createRequire } from 'node:module'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const here = path.dirname(fileURLToPath(import.meta.url))
export const repositoryRoot = path.resolve(here, '../../..')
export const engineBuild = process.env.QUORVANE_ENGINE_BUILD ?? path.join(repositoryRoot, 'build/engine')

const require = createRequire(import.meta.url)

/** createEngine of build/engine/engine-node.cjs */
export function loadCreateEngine() {
  return require(path.join(engineBuild, 'engine-node.cjs')).createEngine
}

/**
 * An engine with its messages collected; `next(predicate)` resolves with the first message
 * not yet consumed that matches (waiting for it if needed).
 */
export async function openEngine() {
  const messages = []
  const waiters = []
  const createEngine = loadCreateEngine()
  const engine = await createEngine((message) => {
    messages.push(message)
    for (const waiter of [...waiters]) waiter()
  })
  let consumed = 0
  return {
    messages,
    post: (message, transfer) => engine.post(message, transfer),
    close: () => engine.close(),
    /** Messages posted since the last call. */
    take() {
      const fresh = messages.slice(consumed)
      consumed = messages.length
      return fresh
    },
    next(predicate, timeoutMs = 60000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          for (let i = consumed; i < messages.length; i++) {
            if (predicate(messages[i])) {
              consumed = i + 1
              waiters.splice(waiters.indexOf(check), 1)
              clearTimeout(timer)
              resolve(messages[i])
              return
            }
          }
        }
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(check), 1)
          reject(new Error('no matching engine message in time'))
        }, timeoutMs)
        waiters.push(check)
        check()
      })
    },
  }
}

/** The engine's seeded uniform source (Mulberry32), as the native helpers use it. */
export function seededRandom(seed) {
  let state = seed >>> 0
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0
    let t = state
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
  return { next, nextInt: (n) => Math.floor(next() * n) }
}

/** Each class lights its own band, with a seeded speckle (engine/service/tools/synthetic_digits.cpp). */
export function syntheticDataset(name, count, seed) {
  const random = seededRandom(seed)
  const images = new Uint8Array(count * 784)
  const labels = new Uint8Array(count)
  for (let k = 0; k < count; k++) {
    const label = random.nextInt(10)
    labels[k] = label
    const firstRow = 3 + 2 * label
    for (let row = firstRow; row < firstRow + 3; row++) {
      for (let column = 4; column < 24; column++) {
        if (random.next() < 0.8) images[k * 784 + row * 28 + column] = 128 + random.nextInt(128)
      }
    }
  }
  return { name, count, width: 28, height: 28, images, labels }
}

export function syntheticDatasetsMessage(trainCount, testCount) {
  return {
    type: 'datasets',
    train: syntheticDataset('MNIST entraînement', trainCount, 1),
    test: syntheticDataset('MNIST test', testCount, 2),
  }
}

export function smallSetup(changes = {}) {
  return {
    name: 'essai',
    architecture: {
      inputSize: 784,
      hidden: [8],
      outputSize: 10,
      activation: 'relu',
    },
    config: {
      learningRate: 0.05,
      momentum: 0.9,
      weightDecay: 0,
      batchSize: 32,
      epochs: 2,
      seed: 42,
      logEvery: 5,
    },
    subset: {},
    validationSize: 100,
    ...changes,
  }
}
