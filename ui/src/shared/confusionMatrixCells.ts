// Cell texts and colours of the confusion matrix: rows are true digits, columns predictions.
import { formatCountOf, formatPercent, isPlural } from '@/core/format'
import type { MisclassifiedItem } from '@/core/types'

export interface ConfusionCell {
  predicted: number
  count: number
  /** Empty for 0, so that the errors stand out. */
  text: string
  tooltip: string
  background: string | null
  /** Dark figures: the cell's colour is too strong for the light text to keep 4.5:1. */
  darkText: boolean
  diagonal: boolean
  /** Only errors can be picked: they lead to the misclassified images. */
  clickable: boolean
}

export interface ConfusionRow {
  real: number
  cells: ConfusionCell[]
  /** Share of the row classified correctly, or "-" for a digit with no images. */
  rate: string
}

// Contrast of the figures on a tinted cell (the tint over any of the dark backgrounds): the light
// text keeps 4.5:1 up to the first alpha, the dark text from the second one. Between the two
// neither does, so such a tint is raised to the second alpha and written in dark figures.
const TINTS = {
  correct: { rgb: '74, 222, 128', lightUpTo: 0.42, darkFrom: 0.6 },
  error: { rgb: '248, 113, 113', lightUpTo: 0.58, darkFrom: 0.78 },
}

function tint(kind: keyof typeof TINTS, alpha: number): { background: string; darkText: boolean } {
  const { rgb, lightUpTo, darkFrom } = TINTS[kind]
  if (alpha <= lightUpTo) return { background: `rgba(${rgb}, ${alpha})`, darkText: false }
  return { background: `rgba(${rgb}, ${Math.max(alpha, darkFrom)})`, darkText: true }
}

export function confusionRows(confusion: readonly (readonly number[])[]): ConfusionRow[] {
  // M: the largest error count of the whole matrix, at least 1, scales every error cell alike.
  let maxOff = 1
  confusion.forEach((row, r) =>
    row.forEach((count, c) => {
      if (r !== c && count > maxOff) maxOff = count
    }),
  )
  return confusion.map((row, r) => {
    const total = row.reduce((s, v) => s + v, 0)
    const cells = row.map((count, c): ConfusionCell => {
      const diagonal = r === c
      const tinted =
        count === 0
          ? { background: null, darkText: false }
          : diagonal
            ? tint('correct', 0.12 + (0.5 * count) / Math.max(total, 1))
            : tint('error', 0.15 + 0.75 * Math.sqrt(count / maxOff))
      return {
        predicted: c,
        count,
        text: count === 0 ? '' : String(count),
        tooltip: `${formatCountOf(count, 'image')} de ${r} classée${isPlural(count) ? 's' : ''} ${c}`,
        ...tinted,
        diagonal,
        clickable: !diagonal && count > 0,
      }
    })
    return { real: r, cells, rate: total === 0 ? '-' : formatPercent(row[r] / total, 1) }
  })
}

/** The misclassified images of one confusion cell, in the list's (index) order. */
export function drillDown(
  items: readonly MisclassifiedItem[] | null,
  cell: { real: number; predicted: number } | null,
): MisclassifiedItem[] {
  if (!items || !cell) return []
  return items.filter((item) => item.label === cell.real && item.prediction === cell.predicted)
}
