// Cross-entropy of the probability given to the right digit, on a 420 × 206 picture.
import { formatDecimal } from '@/core/format'
import { crossEntropy } from './netMath'

export const INITIAL_P = 0.1
/** The loss axis stops at 5 so that the interesting part of the curve stays visible. */
export const LOSS_AXIS_MAX = 5

/** The loss in single precision, as the engine reports it. */
export function lossOf(p: number): number {
  return Math.fround(crossEntropy(Float32Array.of(p), 0))
}

/** The picture's size in SVG units; the plot keeps 10 units above it and room for two text lines below. */
export const VIEW_WIDTH = 420
export const VIEW_HEIGHT = 206
/** Baselines under the x axis: the tick labels ("10 %", 10 units high), then the axis title (11). */
export const TICK_LABEL_Y = 184
export const AXIS_TITLE_Y = 200

export const plotX = (p: number) => 40 + 360 * p
export const plotY = (loss: number) => 10 + (1 - Math.min(loss, LOSS_AXIS_MAX) / LOSS_AXIS_MAX) * 160

/** The curve −ln p through p = k / 200, k = 1 … 200, as SVG polyline points. */
export function lossCurvePoints(): string {
  const pts: string[] = []
  for (let k = 1; k <= 200; k++) {
    const p = k / 200
    pts.push(`${plotX(p).toFixed(1)},${plotY(-Math.log(p)).toFixed(1)}`)
  }
  return pts.join(' ')
}

export function lossDot(p: number): { cx: number; cy: number } {
  return { cx: plotX(p), cy: plotY(lossOf(p)) }
}

export function lossFormula(p: number): string {
  return `loss = -ln(${formatDecimal(p, 3)}) = ${formatDecimal(lossOf(p), 3)}`
}
