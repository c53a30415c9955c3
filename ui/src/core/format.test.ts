import { describe, expect, it } from 'vitest'
import { formatCount, formatDecimal, formatDuration, formatPercent } from './format'

describe('French formatters', () => {
  it.each([
    [formatPercent(1), '100,0 %'],
    [formatPercent(0.5, 0), '50 %'],
    [formatPercent(0.973), '97,3 %'],
    [formatDecimal(0.5), '0,500'],
    [formatDecimal(-1.5), '-1,500'],
    [formatDecimal(2, 0), '2'],
    [formatDuration(4200), '4,2 s'],
    [formatDuration(59_999), '60,0 s'],
    [formatDuration(60_000), '1 min 00 s'],
    [formatDuration(125_000), '2 min 05 s'],
    [formatDuration(4_500_000), '75 min 00 s'],
    [formatCount(52650), '52\u202f650'],
    [formatCount(1234567.6), '1\u202f234\u202f568'],
    [formatCount(999), '999'],
  ])('gives %s', (actual, expected) => {
    expect(actual).toBe(expected)
  })
})
