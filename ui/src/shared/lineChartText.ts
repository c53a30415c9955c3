// What a chart says to assistive technology: the last value of each series, where it stands.
import { formatCount, formatDecimal } from '@/core/format'
import type { ChartSeries } from './lineChartLayout'

function formatX(x: number): string {
  return Number.isInteger(x) ? formatCount(x) : formatDecimal(x, 2)
}

/**
 * "Dernières valeurs : loss 0,31 à 1,50 (epochs) ; loss de validation 0,28 à 1 (epochs)".
 * Built from the series only, so it changes when a point is added, not with every snapshot.
 */
export function chartDescription(
  series: readonly ChartSeries[],
  xLabel: string,
  yFormat: (value: number) => string,
): string {
  if (series.every((s) => s.points.length === 0)) return 'Graphique vide : aucune valeur pour l’instant'
  const unit = xLabel ? ` (${xLabel})` : ''
  const parts = series.map((s) => {
    const last = s.points[s.points.length - 1]
    return last ? `${s.name} ${yFormat(last.y)} à ${formatX(last.x)}${unit}` : `${s.name} : aucune valeur`
  })
  return `Dernières valeurs : ${parts.join(' ; ')}`
}
