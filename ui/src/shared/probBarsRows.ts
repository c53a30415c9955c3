// What each of the ten rows of ProbBars shows: the bar width, the value text
// and whether the row is the predicted digit, the expected one or a wrong answer.
import { formatPercent } from '@/core/format'

export interface ProbRow {
  digit: number
  /** Bar width in per cent of the track. */
  widthPercent: number
  text: string
  predicted: boolean
  expected: boolean
  wrong: boolean
}

/** Index of the largest probability, the lowest digit among equal ones; null without probabilities. */
export function predictedDigit(probs: ArrayLike<number> | null | undefined): number | null {
  if (!probs || probs.length === 0) return null
  let best = 0
  for (let i = 1; i < probs.length; i++) if (probs[i] > probs[best]) best = i
  return best
}

export function probBarsRows(probs: ArrayLike<number> | null | undefined, label: number | null | undefined): ProbRow[] {
  const predicted = predictedDigit(probs)
  const hasLabel = typeof label === 'number'
  return Array.from({ length: 10 }, (_, digit) => {
    const p = probs && digit < probs.length ? probs[digit] : 0
    // A probability outside 0–1 would draw past the track or backwards.
    const shown = Number.isFinite(p) ? Math.min(Math.max(p, 0), 1) : 0
    return {
      digit,
      widthPercent: shown * 100,
      // A diverged network's probabilities are NaN: "NaN %" would mean nothing to a learner.
      text: Number.isFinite(p) || !probs ? formatPercent(probs ? p : 0, 1) : 'indéfinie',
      predicted: digit === predicted,
      expected: hasLabel && digit === label,
      wrong: hasLabel && digit === predicted && predicted !== label,
    }
  })
}
