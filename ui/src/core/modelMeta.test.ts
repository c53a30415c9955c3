import { describe, expect, it } from 'vitest'
import { reviveDivergedLosses } from './modelMeta'
import type { ModelMeta } from './types'

// The header of a model file as the host or the engine reads it back: JSON null where the run
// wrote NaN or an infinity.
function storedMeta(validationSamples: number): ModelMeta {
  return {
    format: 'quorvane-model',
    name: 'lr 10',
    test: { loss: null, accuracy: 0.098, confusion: [], count: 10 },
    training: {
      validationSamples,
      epochs: [
        { epoch: 0, trainLoss: 2.1, trainAccuracy: 0.3, valLoss: 1.9, valAccuracy: 0.4, durationMs: 5 },
        { epoch: 1, trainLoss: null, trainAccuracy: 0.1, valLoss: null, valAccuracy: 0.1, durationMs: 5 },
      ],
      history: [
        { epoch: 0, batch: 50, samplesSeen: 1600, loss: 2.2, accuracy: 0.2, gradNorm: [1.5, null], tracked: [0.1] },
        { epoch: 1, batch: 100, samplesSeen: 3200, loss: null, accuracy: 0.1, gradNorm: [null, null], tracked: [null] },
      ],
    },
  } as unknown as ModelMeta
}

describe('a stored model’s diverged values', () => {
  it('come back as NaN, measured values unchanged', () => {
    const meta = reviveDivergedLosses(storedMeta(100))
    expect(meta.test.loss).toBeNaN()
    const [before, after] = meta.training!.epochs
    expect([before.trainLoss, before.valLoss, after.valAccuracy]).toEqual([2.1, 1.9, 0.1])
    expect(after.trainLoss).toBeNaN()
    expect(after.valLoss).toBeNaN()
    const [measured, diverged] = meta.training!.history
    expect(measured.gradNorm[0]).toBe(1.5)
    expect(measured.gradNorm[1]).toBeNaN()
    expect([diverged.loss, ...diverged.gradNorm, ...diverged.tracked].every(Number.isNaN)).toBe(true)
  })

  it('keep a null validation loss when the run had no validation images', () => {
    const meta = reviveDivergedLosses(storedMeta(0))
    expect(meta.training!.epochs[1].valLoss).toBeNull()
    expect(meta.training!.epochs[1].trainLoss).toBeNaN()
  })
})
