// A minimal engine snapshot for the experiments view's tests: only the fields the view reads
// carry meaning; the rest are the values of a freshly created trainer.
import type { EpochRecord, Snapshot, TrainingSetup } from '@/core/types'

export function snapshotOf(setup: TrainingSetup | null, changes: Partial<Snapshot> = {}): Snapshot {
  return {
    status: 'idle',
    mode: 'fast',
    setup,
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
    layers: [],
    probabilities: null,
    lastUpdate: null,
    focus: null,
    newHistory: [],
    epochs: [],
    tracked: [],
    params: null,
    checkpointEpochs: [0],
    sizes: [784, 64, 32, 10],
    ...changes,
  }
}

export function epochRecord(epoch: number, valLoss: number | null, extra: Partial<EpochRecord> = {}): EpochRecord {
  return {
    epoch,
    trainLoss: 0.5,
    trainAccuracy: 0.9,
    valLoss,
    valAccuracy: valLoss === null ? null : 0.88,
    durationMs: 1000,
    ...extra,
  }
}
