// Four scores turned into probabilities, with the exponentials shown beside them.
import { formatDecimal, formatPercent } from '@/core/format'
import { softmax } from './netMath'

export const initialScores = (): number[] => [2, 0.5, -1, 1.2]

export interface SoftmaxRow {
  label: string
  score: number
  exp: number
  probability: number
}

/** Probabilities in single precision (as the network's outputs), eᶻ and Σ in double precision. */
export function softmaxTable(scores: number[]): { rows: SoftmaxRow[]; sum: number } {
  const probs = softmax(scores, new Float32Array(scores.length))
  const exps = scores.map(Math.exp)
  const sum = exps.reduce((s, e) => s + e, 0)
  return {
    rows: scores.map((score, i) => ({ label: `classe ${i}`, score, exp: exps[i], probability: probs[i] })),
    sum,
  }
}

export function softmaxRowTexts(row: SoftmaxRow) {
  return {
    score: formatDecimal(row.score, 1),
    exp: formatDecimal(row.exp, 2),
    probability: formatPercent(row.probability),
  }
}

export function softmaxSumText(sum: number): string {
  return `Σ e^z = ${formatDecimal(sum, 2)}. Les probabilités sont toujours positives et leur somme vaut toujours 100 %.`
}
