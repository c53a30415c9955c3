import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ProbBars from './ProbBars.vue'
import { predictedDigit, probBarsRows } from './probBarsRows'

function marks(rows: ReturnType<typeof probBarsRows>, key: 'predicted' | 'expected' | 'wrong'): number[] {
  return rows.filter((r) => r[key]).map((r) => r.digit)
}

const five = [0.01, 0.02, 0.03, 0.2, 0.01, 0.6, 0.05, 0.03, 0.03, 0.02]

describe('probability rows', () => {
  it('without probabilities shows ten empty bars at 0,0 % and no prediction', () => {
    const rows = probBarsRows(null, 3)
    expect(rows).toHaveLength(10)
    expect(rows.every((r) => r.widthPercent === 0 && r.text === '0,0 %')).toBe(true)
    expect(marks(rows, 'predicted')).toEqual([])
    expect(marks(rows, 'wrong')).toEqual([])
    expect(marks(rows, 'expected')).toEqual([3])
  })

  it.each([
    ['a wrong answer', 3, [5], [3], [5]],
    ['a right answer', 5, [5], [5], []],
    ['no expected digit', null, [5], [], []],
  ])('marks %s', (_, label, predicted, expected, wrong) => {
    const rows = probBarsRows(five, label)
    expect(marks(rows, 'predicted')).toEqual(predicted)
    expect(marks(rows, 'expected')).toEqual(expected)
    expect(marks(rows, 'wrong')).toEqual(wrong)
    expect(rows[5].text).toBe('60,0 %')
    expect(rows[5].widthPercent).toBeCloseTo(60)
  })

  it('says a diverged network’s probabilities are undefined, with empty bars', () => {
    const rows = probBarsRows(new Float32Array(10).fill(NaN), 4)
    expect(rows.map((r) => [r.text, r.widthPercent])).toEqual(Array.from({ length: 10 }, () => ['indéfinie', 0]))
  })

  it('takes the lower digit among equal largest probabilities', () => {
    expect(predictedDigit([0, 0.4, 0.1, 0, 0, 0, 0, 0.4, 0, 0.1])).toBe(1)
    expect(predictedDigit(new Float32Array(10))).toBe(0)
  })

  it('label 0 counts as an expected digit', () => {
    expect(marks(probBarsRows(five, 0), 'wrong')).toEqual([5])
    expect(marks(probBarsRows(five, 0), 'expected')).toEqual([0])
  })
})

describe('ProbBars', () => {
  it('puts the marks on the rows it draws', () => {
    const wrapper = mount(ProbBars, { props: { probs: new Float32Array(five), label: 3, compact: true } })
    expect(wrapper.findAll('.prob-row')).toHaveLength(10)
    expect(wrapper.find('.prob-row.wrong').attributes('data-digit')).toBe('5')
    expect(wrapper.find('.prob-row.expected').attributes('data-digit')).toBe('3')
    expect(wrapper.find('.prob-row[data-digit="5"] .prob-track').attributes('style')).toContain(
      'background-size: 60.00% 100%',
    )
    expect(wrapper.classes()).toContain('compact')
  })
})
