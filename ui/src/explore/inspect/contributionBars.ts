// Rows of the signed contribution bars: which values are shown, in which order, and where
// each bar sits on its track (positive values grow right of the centre line, negative left).
import { formatDecimal } from '@/core/format'

export type BarPalette = 'weight' | 'gradient' | string

export interface BarRow {
  index: number
  value: number
  label: string
  /** Left edge and width of the bar, in per cent of the track. */
  left: number
  width: number
  colour: string
  text: string
}

export interface BarList {
  rows: BarRow[]
  /** How many values were left out by the limit. */
  hidden: number
}

export function barColour(value: number, palette: BarPalette): string {
  if (palette === 'gradient') return value >= 0 ? 'rgb(167, 139, 250)' : 'rgb(52, 211, 153)'
  return value >= 0 ? 'rgb(56, 189, 248)' : 'rgb(249, 115, 22)'
}

export function contributionBars(
  values: ArrayLike<number>,
  options: { labels?: readonly string[]; palette?: BarPalette; limit?: number; sort?: boolean } = {},
): BarList {
  const { labels, palette = 'weight', limit = 24, sort = true } = options
  const items = Array.from(values, (value, index) => ({ index, value, label: labels?.[index] ?? `n${index}` }))
  // Array.prototype.sort is stable: equal magnitudes keep their index order.
  if (sort) items.sort((p, q) => Math.abs(q.value) - Math.abs(p.value))
  const kept = items.slice(0, Math.max(limit, 0))
  let m = 1e-12
  for (const item of kept) m = Math.max(m, Math.abs(item.value))
  const rows = kept.map((item): BarRow => {
    const width = (Math.abs(item.value) / m) * 50
    return {
      ...item,
      left: item.value >= 0 ? 50 : 50 - width,
      width,
      colour: barColour(item.value, palette),
      text: formatDecimal(item.value, 3),
    }
  })
  return { rows, hidden: items.length - kept.length }
}
