// Each digit's progress over the checkpoints: which set the checkpoints are scored on, the
// per-digit accuracies of a confusion matrix, the eleven series of the chart and the order in
// which the checkpoints are asked for.
import { DIGIT_COLOURS } from '@/core/colors'
import { formatCount } from '@/core/format'
import type { CheckpointSet, Evaluation, Snapshot } from '@/core/types'
import type { ChartSeries } from '@/shared/lineChartLayout'

export type ScoredSet = CheckpointSet

export const OVERALL_COLOUR = '#f8fafc'

/**
 * The validation images of the network being trained when its setup kept some; the test set
 * otherwise. A loaded model's own validation images are not known to the engine.
 */
export function scoredSetFor(snapshot: Snapshot | null): ScoredSet {
  return snapshot?.setup && snapshot.setup.validationSize > 0 ? 'validation' : 'test'
}

/** "sur les 5 000 images de validation", or without the count while none is known. */
export function scoredSetText(set: ScoredSet, count: number | null): string {
  const name = set === 'validation' ? 'validation' : 'test'
  return count === null ? `sur les images de ${name}` : `sur les ${formatCount(count)} images de ${name}`
}

/** Row r's share on the diagonal, or null for a digit without images. */
export function digitAccuracies(confusion: readonly (readonly number[])[]): (number | null)[] {
  return confusion.map((row, r) => {
    const total = row.reduce((sum, count) => sum + count, 0)
    return total === 0 ? null : row[r] / total
  })
}

/**
 * Ten series (one per digit, in the digits' colours) and the overall accuracy, thicker, at x =
 * the checkpoint epoch. Checkpoints not scored yet are left out, so the lines grow as the
 * scores arrive. A digit without images has no point.
 */
export function digitProgressSeries(
  scores: Readonly<Record<number, Evaluation>>,
  checkpoints: readonly number[],
): ChartSeries[] {
  const scored = checkpoints.filter((epoch) => scores[epoch] !== undefined)
  const perEpoch = scored.map((epoch) => ({ epoch, digits: digitAccuracies(scores[epoch].confusion) }))
  const digits: ChartSeries[] = DIGIT_COLOURS.map((color, digit) => ({
    name: String(digit),
    color,
    dots: true,
    points: perEpoch.flatMap(({ epoch, digits: rates }) =>
      rates[digit] === null ? [] : [{ x: epoch, y: rates[digit] as number }],
    ),
  }))
  const overall: ChartSeries = {
    name: 'ensemble',
    color: OVERALL_COLOUR,
    lineWidth: 3.5,
    points: scored.map((epoch) => ({ x: epoch, y: scores[epoch].accuracy })),
  }
  return [...digits, overall]
}

/** The next checkpoint to score: B first (its matrix is shown), then the others in order. */
export function nextEpochToScore(
  checkpoints: readonly number[],
  scores: Readonly<Record<number, unknown>>,
  b: number,
): number | null {
  if (checkpoints.includes(b) && scores[b] === undefined) return b
  return checkpoints.find((epoch) => scores[epoch] === undefined) ?? null
}
