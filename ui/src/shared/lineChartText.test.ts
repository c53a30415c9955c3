import { describe, expect, it } from 'vitest'
import { formatDecimal, formatPercent } from '@/core/format'
import { chartDescription } from './lineChartText'

const series = (name: string, points: [number, number][]) => ({
  name,
  color: '#38bdf8',
  points: points.map(([x, y]) => ({ x, y })),
})

describe('chartDescription', () => {
  it('gives the last point of every series, x whole or with two decimals', () => {
    const text = chartDescription(
      [
        series('loss', [
          [0.5, 1.2],
          [1.5, 0.3123],
        ]),
        series('loss de validation', [[1, 0.28]]),
      ],
      'epochs',
      (v) => formatDecimal(v, 2),
    )
    expect(text).toBe('Dernières valeurs : loss 0,31 à 1,50 (epochs) ; loss de validation 0,28 à 1 (epochs)')
  })

  it('says which series has no value yet, and when the whole chart is empty', () => {
    const percent = (v: number) => formatPercent(v, 0)
    expect(chartDescription([series('a', [[12000, 0.9]]), series('b', [])], '', percent)).toBe(
      'Dernières valeurs : a 90 % à 12\u202f000 ; b : aucune valeur',
    )
    expect(chartDescription([series('a', [])], 'epochs', percent)).toBe('Graphique vide : aucune valeur pour l’instant')
    expect(chartDescription([], 'epochs', percent)).toBe('Graphique vide : aucune valeur pour l’instant')
  })
})
