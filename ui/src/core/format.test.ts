import { describe, expect, it } from 'vitest'
import {
  formatCount,
  formatCountOf,
  formatDecimal,
  formatDuration,
  formatLoss,
  formatPercent,
  isDiverged,
  testSetPhrase,
} from './format'

describe('French formatters', () => {
  it.each([
    [formatPercent(1), '100,0 %'],
    [formatPercent(0.5, 0), '50 %'],
    [formatPercent(0.973), '97,3 %'],
    [formatDecimal(0.5), '0,500'],
    [formatDecimal(-1.5), '-1,500'],
    [formatDecimal(-0.0001), '0,000'],
    [formatDecimal(-0.0004, 3), '0,000'],
    [formatDecimal(-0.0005, 3), '-0,001'],
    [formatDecimal(-0.04, 1), '0,0'],
    [formatDecimal(-0.4, 0), '0'],
    [formatDecimal(2, 0), '2'],
    [formatDuration(4200), '4,2 s'],
    [formatDuration(59_999), '60,0 s'],
    [formatDuration(60_000), '1 min 00 s'],
    [formatDuration(125_000), '2 min 05 s'],
    [formatDuration(4_500_000), '75 min 00 s'],
    [formatCount(52650), '52\u202f650'],
    [formatCount(1234567.6), '1\u202f234\u202f568'],
    [formatCount(999), '999'],
    [formatLoss(2.30258), '2,303'],
    [formatLoss(0.5, 4), '0,5000'],
    [formatLoss(NaN), 'divergée'],
    [formatLoss(Infinity), 'divergée'],
    [formatLoss(-Infinity, 4), 'divergée'],
  ])('gives %s', (actual, expected) => {
    expect(actual).toBe(expected)
  })

  it.each([
    [0, '0 dessin'],
    [1, '1 dessin'],
    [2, '2 dessins'],
    [-1, '-1 dessin'],
    [-2, '-2 dessins'],
    [12000, '12\u202f000 dessins'],
  ])('agrees a noun with %d as French does', (count, text) => {
    expect(formatCountOf(count, 'dessin')).toBe(text)
  })

  it('tells a diverged value from a finite one and from an absent one', () => {
    expect([NaN, Infinity, -Infinity, 0, 27.6, null, undefined].map(isDiverged)).toEqual([
      true,
      true,
      true,
      false,
      false,
      false,
      false,
    ])
  })

  it('takes an irregular plural as given', () => {
    expect([1, 3].map((n) => formatCountOf(n, 'réseau', 'réseaux'))).toEqual(['1 réseau', '3 réseaux'])
  })
})

describe('sizes said as they are', () => {
  it.each([
    [10000, 'les 10\u202f000 images de test'],
    [1000, 'les 1\u202f000 images de test'],
    [null, 'les images de test'],
  ])('the test set of %s images', (count, text) => {
    expect(testSetPhrase(count)).toBe(text)
  })
})
