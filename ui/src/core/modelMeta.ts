// A model file writes a number that is not finite as null, JSON having no other form for it.
// Read back, a null where a loss or a gradient norm belongs is a diverged run's value: it
// becomes NaN again, so that every view tells a diverged loss from a value never measured.
// A validation loss is also null when the run kept no validation images: it is revived only
// when there were some.
import type { EpochRecord, HistoryPoint, ModelMeta } from './types'

const revived = (v: number | null | undefined): number => (v === null || v === undefined ? NaN : v)

function reviveEpoch(record: EpochRecord, hadValidation: boolean): EpochRecord {
  return {
    ...record,
    trainLoss: revived(record.trainLoss),
    valLoss: record.valLoss === null && !hadValidation ? null : revived(record.valLoss),
  }
}

function revivePoint(point: HistoryPoint): HistoryPoint {
  return {
    ...point,
    loss: revived(point.loss),
    // A partial record (the model list leaves parts out) keeps what it lacks as it is.
    gradNorm: point.gradNorm?.map(revived) ?? point.gradNorm,
    tracked: point.tracked?.map(revived) ?? point.tracked,
  }
}

export function reviveDivergedLosses(meta: ModelMeta): ModelMeta {
  const training = meta.training
  const test = meta.test ? { ...meta.test, loss: revived(meta.test.loss) } : meta.test
  if (!training) return { ...meta, test }
  const hadValidation = training.validationSamples > 0
  return {
    ...meta,
    test,
    training: {
      ...training,
      ...(training.epochs ? { epochs: training.epochs.map((e) => reviveEpoch(e, hadValidation)) } : {}),
      ...(training.history ? { history: training.history.map(revivePoint) } : {}),
    },
  }
}
