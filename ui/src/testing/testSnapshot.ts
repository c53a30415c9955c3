// Builds small, consistent snapshots for the unit tests of the training view's logic.
import type { FocusRecord, LayerValues, Snapshot } from '@/core/types'
import { standardSetup } from '@/shared/presets'

/** Parameter count of a fully connected network with these layer sizes. */
export function paramLength(sizes: readonly number[]): number {
  let n = 0
  for (let k = 0; k + 1 < sizes.length; k++) n += sizes[k] * sizes[k + 1] + sizes[k + 1]
  return n
}

export function zeroLayers(sizes: readonly number[]): LayerValues[] {
  return sizes.slice(1).map((n) => ({ z: new Float32Array(n), a: new Float32Array(n), dz: new Float32Array(n) }))
}

export function focusRecord(inSize: number, overrides: Partial<FocusRecord> = {}): FocusRecord {
  return {
    layer: 0,
    neuron: 0,
    input: -1,
    weights: new Float32Array(inSize),
    bias: 0,
    gradAccum: new Float32Array(inSize),
    velocity: new Float32Array(inSize),
    contributions: new Float32Array(inSize),
    ...overrides,
  }
}

export function makeSnapshot(overrides: Partial<Snapshot> = {}): Snapshot {
  const sizes = overrides.sizes ?? [784, 64, 32, 10]
  return {
    status: 'paused',
    mode: 'fast',
    setup: structuredClone(standardSetup),
    phase: { kind: 'select' },
    epoch: 0,
    batch: 0,
    cursor: 0,
    inBatch: 0,
    epochSize: 55000,
    batchesPerEpoch: 1719,
    samplesSeen: 0,
    totalSamples: 550000,
    elapsedMs: 0,
    imagesPerSecond: 0,
    running: { loss: 0, accuracy: 0, seen: 0 },
    current: null,
    input: null,
    layers: zeroLayers(sizes),
    probabilities: null,
    lastUpdate: null,
    focus: focusRecord(sizes[0]),
    newHistory: [],
    epochs: [],
    tracked: [],
    params: null,
    checkpointEpochs: [0],
    sizes,
    ...overrides,
  }
}
