import { describe, expect, it } from 'vitest'
import type { Dataset, Evaluation, UserDigit } from '@/core/types'
import {
  comparisonRows,
  comparisonSummary,
  datasetHeading,
  errorCount,
  errorCountText,
  gapText,
  groupByLabel,
  inkStatistics,
  mnistStatistics,
  nextLabel,
  padKeyAction,
  personalBelowTest,
  personalStatistics,
  retrainingSetup,
  tallestGroup,
} from './userDataLogic'

function image(fill: Record<number, number>): number[] {
  const pixels = new Array(784).fill(0)
  for (const [p, v] of Object.entries(fill)) pixels[Number(p)] = v
  return pixels
}

function digit(id: string, label: number, pixels = image({})): UserDigit {
  return { id, label, pixels, createdAt: '2026-01-01T00:00:00.000Z' }
}

const evaluation = (accuracy: number): Evaluation => ({ accuracy, loss: 0, confusion: [], count: 0 })

describe('ink statistics', () => {
  it('a byte of 25 is not lit, 26 is; ink and means are per image', () => {
    const stats = inkStatistics([image({ 0: 25, 1: 26, 2: 255 }), image({ 0: 255 })])
    expect(stats.count).toBe(2)
    expect(stats.lit).toBe(1.5) // 26 and 255 in the first, 255 in the second
    expect(stats.ink).toBeCloseTo((25 + 26 + 255 + 255) / 255 / 2, 6)
    expect(stats.mean[0]).toBeCloseTo((25 + 255) / 255 / 2, 6)
    expect(stats.mean[2]).toBeCloseTo(0.5, 6)
  })

  it('an empty set gives zeros, not NaN', () => {
    const stats = inkStatistics([])
    expect([stats.lit, stats.ink, stats.count, stats.mean[0]]).toEqual([0, 0, 0, 0])
  })

  it('MNIST statistics take each label’s first images in file order, at most the limit', () => {
    // Labels 3, 3, 3, 5: with a limit of 2 the third 3 (value 200) is left out.
    const values = [10, 20, 200, 50]
    const images = new Uint8Array(4 * 784)
    values.forEach((v, i) => images.fill(v, i * 784, (i + 1) * 784))
    const train: Dataset = {
      name: 'train',
      count: 4,
      width: 28,
      height: 28,
      images,
      labels: Uint8Array.from([3, 3, 3, 5]),
    }
    const stats = mnistStatistics(train, 2)
    expect(stats[3].count).toBe(2)
    expect(stats[3].mean[100]).toBeCloseTo(15 / 255, 6)
    expect(stats[5].count).toBe(1)
    expect(stats[0].count).toBe(0)
  })
})

describe('groups and comparison', () => {
  const digits = [digit('a', 7, image({ 5: 255 })), digit('b', 2), digit('c', 7, image({ 5: 51 }))]
  const groups = groupByLabel(digits)

  it('groups by label in stored order, the tallest group at least 1', () => {
    expect(groups[7].map((d) => d.id)).toEqual(['a', 'c'])
    expect(groups[0]).toEqual([])
    expect(tallestGroup(groups)).toBe(2)
    expect(tallestGroup(groupByLabel([]))).toBe(1)
  })

  it('labels without drawings get no personal mean or difference and stay out of the summary', () => {
    const mnist = Array.from({ length: 10 }, (_, d) => inkStatistics([image({ 5: d * 10 + 30 })]))
    const rows = comparisonRows(mnist, personalStatistics(groups))
    expect(rows.filter((r) => r.us).map((r) => r.d)).toEqual([2, 7])
    expect(rows[0].us).toBeNull()
    expect(rows[0].diff).toBeNull()
    expect(rows[7].diff![5]).toBeCloseTo((255 + 51) / 255 / 2 - 100 / 255, 6)

    const summary = comparisonSummary(rows)!
    // Labels 2 (MNIST 1 lit, you 0) and 7 (MNIST 1 lit, you 2 lit in 2 images = 1).
    expect(summary.mnistLit).toBe(1)
    expect(summary.userLit).toBe(0.5)
    expect(summary.mnistInk).toBeCloseTo((50 + 100) / 255 / 2, 6)
    expect(comparisonSummary(comparisonRows(mnist, personalStatistics(groupByLabel([]))))).toBeNull()
  })
})

describe('results texts', () => {
  it.each([
    [0.9, 0.9, '0,0', false],
    [0.8, 0.975, '-17,5', true],
    [0.99, 0.975, '+1,5', false],
    [0.97, 0.9701, '0,0', true],
  ])('personal %s against test %s: gap %s pts', (personal, test, gap, bad) => {
    expect(gapText(evaluation(personal), evaluation(test))).toBe(gap)
    expect(personalBelowTest(evaluation(personal), evaluation(test))).toBe(bad)
  })

  it('counts errors among the current drawings only and writes the plural above one', () => {
    const answers = new Map([
      ['a', { prediction: 1, confidence: 0.8 }],
      ['b', { prediction: 2, confidence: 0.9 }],
      ['gone', { prediction: 4, confidence: 0.5 }],
    ])
    const digits = [digit('a', 7), digit('b', 2), digit('new', 3)]
    expect(errorCount(digits, answers)).toBe(1)
    expect(errorCount(digits.slice(1), answers)).toBe(0)
    expect([1, 2, 0].map(errorCountText)).toEqual(['1 erreur', '2 erreurs', '0 erreur'])
  })

  it('the dataset heading agrees with its count', () => {
    expect([0, 1, 2, 1500].map(datasetHeading)).toEqual([
      'Votre dataset : 0 dessin',
      'Votre dataset : 1 dessin',
      'Votre dataset : 2 dessins',
      'Votre dataset : 1\u202f500 dessins',
    ])
  })
})

describe('adding', () => {
  it('auto-advance walks 0 … 9 and back to 0; without it the label stays', () => {
    let label = 0
    const used: number[] = []
    for (let i = 0; i < 11; i++) {
      used.push(label)
      label = nextLabel(label, true)
    }
    expect(used).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0])
    expect(nextLabel(7, false)).toBe(7)
  })

  it('Enter adds, a digit key picks the label, other keys do nothing', () => {
    expect(['Enter', '7', '0', 'a', '12', 'Escape'].map(padKeyAction)).toEqual([
      { kind: 'add' },
      { kind: 'label', digit: 7 },
      { kind: 'label', digit: 0 },
      null,
      null,
      null,
    ])
  })

  it('the retraining is the standard setup with the drawings included, the preset untouched', () => {
    const setup = retrainingSetup()
    expect(setup.name).toBe('MNIST + mes dessins')
    expect(setup.subset).toEqual({ includeUserDigits: true })
    expect(setup.architecture.hidden).toEqual([64, 32])
    expect(setup.config.seed).toBe(42)
    setup.architecture.hidden.push(5)
    expect(retrainingSetup().architecture.hidden).toEqual([64, 32])
  })
})
