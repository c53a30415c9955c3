import { describe, expect, it } from 'vitest'
import type { ModelMeta } from '@/core/types'
import {
  confusionDifference,
  datasetDescription,
  digitPairs,
  pointsText,
  settingDifferences,
  settingsOfMeta,
} from './compareLogic'
import { digitAccuracies, digitProgressSeries, nextEpochToScore } from './digitProgress'

const diagonal = (perRow: number[], errors: [number, number, number][] = []) => {
  const m = perRow.map((n, r) => perRow.map((_, c) => (r === c ? n : 0)))
  for (const [r, c, n] of errors) m[r][c] = n
  return m
}
const evaluation = (confusion: number[][]) => ({ loss: 0, accuracy: 0.5, confusion, count: 0 })

describe('each digit over the checkpoints', () => {
  it('reads the diagonal share per row, null for a digit without images', () => {
    const rates = digitAccuracies(diagonal([3, 4, 0, 1, 1, 1, 1, 1, 1, 1], [[0, 5, 1]]))
    expect(rates.slice(0, 3)).toEqual([0.75, 1, null])
  })

  it('draws only scored checkpoints, one line per digit plus a thicker overall line', () => {
    const scores = {
      0: evaluation(diagonal([1, 1, 1, 1, 1, 1, 1, 1, 1, 1], [[3, 8, 3]])),
      2: evaluation(diagonal([2, 2, 2, 2, 2, 2, 2, 2, 2, 2])),
    }
    const series = digitProgressSeries(scores, [0, 1, 2])
    expect(series.map((s) => s.name)).toEqual(['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'ensemble'])
    expect(series[3].points).toEqual([
      { x: 0, y: 0.25 },
      { x: 2, y: 1 },
    ])
    expect(series[10].lineWidth).toBeGreaterThan(2)
  })

  it('asks for B first, then the other checkpoints in order, and stops when all are scored', () => {
    expect(nextEpochToScore([0, 1, 2, 3], {}, 3)).toBe(3)
    expect(nextEpochToScore([0, 1, 2, 3], { 3: 1 }, 3)).toBe(0)
    expect(nextEpochToScore([0, 1, 2, 3], { 0: 1, 3: 1 }, 3)).toBe(1)
    expect(nextEpochToScore([0, 1], { 0: 1, 1: 1 }, 1)).toBeNull()
  })
})

describe('comparison with a saved model', () => {
  it('writes differences in percentage points with the sign of current − compared', () => {
    expect([0.0123, -0.004, 0, 0.00004, null].map(pointsText)).toEqual(['+1,2 pt', '-0,4 pt', '0,0 pt', '0,0 pt', '-'])
    const pairs = digitPairs(
      evaluation(diagonal([9, 1, 1, 1, 1, 1, 1, 1, 1, 1], [[0, 1, 1]])),
      evaluation(diagonal([1, 1, 1, 1, 1, 1, 1, 1, 1, 1])),
    )
    expect(pairs[0]).toMatchObject({ current: 0.9, compared: 1, differenceText: '-10,0 pt' })
    expect(digitPairs(null, null)[4]).toMatchObject({ current: null, compared: null, difference: null })
  })

  it('colours each cell of the difference by the network that does better there', () => {
    const mine = diagonal([8, 5, 5, 5, 5, 5, 5, 5, 5, 5], [[0, 6, 1]])
    const theirs = diagonal([6, 5, 5, 5, 5, 5, 5, 5, 5, 5], [[0, 6, 3]])
    const rows = confusionDifference(mine, theirs, 'A')
    expect(rows[0].cells[0]).toMatchObject({ delta: 2, text: '+2', better: 'current' })
    expect(rows[0].cells[6]).toMatchObject({ delta: -2, text: '-2', better: 'current' })
    const reversed = confusionDifference(theirs, mine, 'A')
    expect(reversed[0].cells[0].better).toBe('compared')
    expect(reversed[0].cells[6].better).toBe('compared')
    expect(rows[1].cells[1]).toMatchObject({ delta: 0, text: '', better: null, background: null })
  })

  it('lists one line per differing setting and says what the file does not record', () => {
    const config = {
      learningRate: 0.01,
      momentum: 0.9,
      weightDecay: 0,
      batchSize: 32,
      epochs: 2,
      seed: 42,
      logEvery: 50,
    }
    const architecture = { inputSize: 784, hidden: [64, 32], outputSize: 10, activation: 'relu' as const }
    const current = { architecture, config, dataset: datasetDescription({ limit: 500 }) }
    const meta = {
      architecture: { ...architecture, hidden: [16] },
      training: { config: { ...config, learningRate: 0.1 }, dataset: 'MNIST' },
    } as unknown as ModelMeta
    expect(settingDifferences(current, settingsOfMeta(meta), 'A')).toEqual([
      'Architecture : 784 → 64 → 32 → 10 (actuel) contre 784 → 16 → 10 (« A »)',
      'Learning rate : 0,01 (actuel) contre 0,1 (« A »)',
      'Données : MNIST, limité à 500 images (actuel) contre MNIST (« A »)',
    ])
    const bare = { architecture, training: null } as unknown as ModelMeta
    expect(settingDifferences(current, settingsOfMeta(bare), 'B')).toHaveLength(6)
    expect(settingDifferences(current, settingsOfMeta(bare), 'B')[0]).toBe(
      'Learning rate : 0,01 (actuel) contre non enregistré (« B »)',
    )
    expect(datasetDescription({ limit: 500, classFractions: [1], includeUserDigits: true })).toBe(
      'MNIST, limité à 500 images, classes déséquilibrées, + dessins utilisateur',
    )
  })
})
