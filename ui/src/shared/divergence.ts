// A run diverges when its learning rate (or a momentum of 1 or more) makes the weights grow
// without bound: the losses become infinite, then NaN, and stay so. These are the rule that
// recognises it and the sentences that tell the learner, for every view that shows losses.
import { isDiverged } from '@/core/format'
import type { EpochRecord, HistoryPoint, Snapshot } from '@/core/types'

/** Told once above the figures of a diverged run. */
export const DIVERGED_RUN_TEXT =
  'La loss a divergé : les poids ont grandi jusqu’à ne plus être des nombres finis (NaN ou infini), et le réseau ne peut plus apprendre. Recréez le réseau avec un learning rate plus petit (ou un momentum inférieur à 1).'

/** Told when the losses are still numbers but far above what guessing would give. */
export const EXPLODING_RUN_TEXT =
  'La loss est bien au-dessus de celle du hasard (2,303, soit 10 % à chaque chiffre) : les pas sont trop grands, le réseau diverge au lieu d’apprendre. Recréez le réseau avec un learning rate plus petit.'

/** Twice the loss of a network that gives each of the ten digits 10 % (ln 10): confidently wrong. */
const EXPLODED_LOSS = 2 * Math.log(10)

/** Told beside an answer computed with such weights. */
export const DIVERGED_NETWORK_TEXT =
  'Ce réseau a divergé pendant son entraînement : ses poids ne sont plus des nombres finis, ses réponses et sa loss n’ont plus de sens.'

/**
 * Whether any loss of the run is NaN or infinite. A diverged run stays so, but a history point
 * or an epoch record from before it does not: the newest point and every record are looked at.
 */
export function runDiverged(
  epochs: readonly EpochRecord[],
  history: readonly HistoryPoint[],
  runningLoss: number | null = null,
): boolean {
  return (
    isDiverged(runningLoss) ||
    isDiverged(history[history.length - 1]?.loss) ||
    epochs.some((e) => isDiverged(e.trainLoss) || isDiverged(e.valLoss))
  )
}

/** The same for the run a snapshot shows; the running loss counts once the epoch has seen an image. */
export function snapshotDiverged(snapshot: Snapshot, history: readonly HistoryPoint[]): boolean {
  return runDiverged(snapshot.epochs, history, snapshot.running.seen > 0 ? snapshot.running.loss : null)
}

/**
 * What to tell about the run a snapshot shows: that its loss is no longer a number, that its
 * newest mean loss (history point, else epoch record) is past twice the guessing loss, or nothing.
 */
export function divergenceText(
  epochs: readonly EpochRecord[],
  history: readonly HistoryPoint[],
  runningLoss: number | null = null,
): string | null {
  if (runDiverged(epochs, history, runningLoss)) return DIVERGED_RUN_TEXT
  const newest = history[history.length - 1]?.loss ?? epochs[epochs.length - 1]?.trainLoss
  return newest !== undefined && newest > EXPLODED_LOSS ? EXPLODING_RUN_TEXT : null
}

/** The same for the run a snapshot shows. */
export function snapshotDivergenceText(snapshot: Snapshot, history: readonly HistoryPoint[]): string | null {
  return divergenceText(snapshot.epochs, history, snapshot.running.seen > 0 ? snapshot.running.loss : null)
}

/** Whether an answer (its probabilities) was computed with weights that are no longer finite. */
export function answerDiverged(probabilities: ArrayLike<number> | null | undefined): boolean {
  if (!probabilities) return false
  for (let k = 0; k < probabilities.length; k++) if (!Number.isFinite(probabilities[k])) return true
  return false
}
