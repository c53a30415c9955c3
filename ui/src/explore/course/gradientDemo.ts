// Gradient descent on one weight, for the loss L(w) = (w − 3)² + 1.
import { formatDecimal } from '@/core/format'

export const START_WEIGHT = -2
export const INITIAL_RATE = 0.1
/** Beyond this magnitude a diverging trajectory stops growing: the numbers would only overflow. */
export const WEIGHT_LIMIT = 1_000_000

export const lossAt = (w: number) => (w - 3) ** 2 + 1
export const slopeAt = (w: number) => 2 * (w - 3)

/** The trajectory after `count` steps from its last weight; steps that would leave the limit do nothing. */
export function takeSteps(trajectory: number[], eta: number, count: number): number[] {
  const next = trajectory.slice()
  for (let i = 0; i < count; i++) {
    const w = next[next.length - 1]
    const w2 = w - eta * slopeAt(w)
    if (Math.abs(w2) < WEIGHT_LIMIT) next.push(w2)
  }
  return next
}

/** What one step does, from e = 1 − 2η: each step multiplies the distance to the minimum by e. */
export function rateComment(eta: number): string {
  const e = 1 - 2 * eta
  if (Math.abs(e) > 1) return 'η > 1 : chaque pas dépasse le minimum de plus en plus loin, la loss explose.'
  if (Math.abs(e) === 1) return 'η = 1 : le poids rebondit indéfiniment entre deux valeurs, sans jamais converger.'
  if (e < 0) return 'η entre 0,5 et 1 : le poids rebondit de part et d’autre du minimum, en s’en rapprochant.'
  if (e === 0) return 'η = 0,5 : un seul pas tombe pile sur le minimum, un cas d’école.'
  if (eta < 0.03) return 'η très petit : la direction est bonne, mais il faut des dizaines de pas.'
  return 'η raisonnable : le poids glisse vers le minimum en quelques pas.'
}

export function stepLine(trajectory: number[]): string {
  const w = trajectory[trajectory.length - 1]
  return `pas ${trajectory.length - 1} : w = ${formatDecimal(w, 3)}, pente dL/dw = ${formatDecimal(slopeAt(w), 3)}, loss = ${formatDecimal(lossAt(w), 3)}`
}

export const gradX = (w: number) => 20 + ((w + 4) / 14) * 380
/** The loss axis stops at 60. */
export const gradY = (loss: number) => 200 - (Math.min(loss, 60) / 60) * 180

export function gradientCurvePoints(): string {
  const pts: string[] = []
  for (let k = 0; k <= 140; k++) {
    const w = -4 + k / 10
    pts.push(`${gradX(w).toFixed(1)},${gradY(lossAt(w)).toFixed(1)}`)
  }
  return pts.join(' ')
}

/** Trajectory points that fall inside the plotted range −4 < w < 10. */
export function visibleTrajectory(trajectory: number[]): { x: number; y: number }[] {
  return trajectory.filter((w) => w > -4 && w < 10).map((w) => ({ x: gradX(w), y: gradY(lossAt(w)) }))
}
