import { describe, expect, it } from 'vitest'
import { applyActivation, crossEntropy, softmax } from './netMath'
import { computeNeuron, initialNeuron, neuronDiagram, neuronFormula } from './neuronDemo'
import { initialScores, softmaxRowTexts, softmaxSumText, softmaxTable } from './softmaxDemo'
import { AXIS_TITLE_Y, TICK_LABEL_Y, VIEW_HEIGHT, lossDot, lossFormula, lossOf, plotY } from './lossDemo'
import { INITIAL_RATE, START_WEIGHT, rateComment, stepLine, takeSteps, visibleTrajectory } from './gradientDemo'
import { formatDecimal } from '@/core/format'

describe('engine kernels copied for the demonstrations', () => {
  it('applies ReLU and the sigmoid element by element', () => {
    expect(Array.from(applyActivation('relu', [-1, 0, 2.5], [0, 0, 0]))).toEqual([0, 0, 2.5])
    const s = applyActivation('sigmoid', [0, 2], [0, 0])
    expect(s[0]).toBe(0.5)
    expect(s[1]).toBeCloseTo(1 / (1 + Math.exp(-2)), 12)
  })

  it('keeps softmax finite for huge scores and sums to one', () => {
    const p = softmax([1000, 1000, 999], new Float64Array(3))
    expect(p.every(Number.isFinite)).toBe(true)
    expect(p[0] + p[1] + p[2]).toBeCloseTo(1, 12)
    expect(p[0]).toBeCloseTo(p[1], 12)
  })

  it('floors the cross-entropy so that a zero probability gives a finite loss', () => {
    expect(crossEntropy([0, 1], 0)).toBeCloseTo(27.631021115928547, 9)
    expect(Object.is(crossEntropy([1], 0), 0)).toBe(true)
  })
})

describe('NeuronDemo', () => {
  it('shows z = 0,720 and a = 0,720 with ReLU, 0,673 with the sigmoid', () => {
    const s = initialNeuron()
    expect(formatDecimal(computeNeuron(s).z, 3)).toBe('0,720')
    expect(neuronFormula(s)).toEqual(['z = 1,2×0,90 + -1,5×0,20 + 0,4×0,60 + (-0,3) = 0,720', 'a = max(0, z) = 0,720'])
    expect(neuronFormula({ ...s, kind: 'sigmoid' })[1]).toBe('a = 1 / (1 + e^-z) = 0,673')
  })

  it('switches a ReLU neuron off for a negative sum', () => {
    const s = { ...initialNeuron(), b: -2 }
    expect(computeNeuron(s).a).toBe(0)
  })

  it('draws links by sign and strength, and the inputs by their value', () => {
    const d = neuronDiagram(initialNeuron())
    expect(d.inputs.map((i) => i.link.stroke)).toEqual([
      'rgba(56, 189, 248, 1)',
      'rgba(249, 115, 22, 1)',
      'rgba(56, 189, 248, 1)',
    ])
    // |w| = 1.2 → strength 0.6; |w| ≥ 2 would saturate at full opacity.
    expect(d.inputs[0].link.opacity).toBeCloseTo(0.7, 12)
    expect(d.inputs[0].link.width).toBeCloseTo(4.6, 12)
    expect(d.inputs.map((i) => i.textFill === 'rgb(11, 16, 32)')).toEqual([true, false, true])
    expect(d.inputs[1].weightText).toEqual({ x: 175, y: 104, text: 'w2 = -1,5' })
    expect(d.output.text).toBe('0,72')
    expect(d.output.textFill).toBe('rgb(11, 16, 32)')
    expect(d.output.biasText).toBe('b = -0,3')
  })
})

describe('SoftmaxDemo', () => {
  it('turns the initial scores into 58,1 %, 13,0 %, 2,9 %, 26,1 % with Σ 12,73', () => {
    const { rows, sum } = softmaxTable(initialScores())
    const texts = rows.map(softmaxRowTexts)
    expect(texts.map((t) => t.exp)).toEqual(['7,39', '1,65', '0,37', '3,32'])
    expect(texts.map((t) => t.probability)).toEqual(['58,1 %', '13,0 %', '2,9 %', '26,1 %'])
    expect(softmaxSumText(sum)).toBe(
      'Σ e^z = 12,73. Les probabilités sont toujours positives et leur somme vaut toujours 100 %.',
    )
    expect(rows[3].label).toBe('classe 3')
  })

  it('gives 25,0 % to each of four equal scores', () => {
    const texts = softmaxTable([-4.2, -4.2, -4.2, -4.2]).rows.map(softmaxRowTexts)
    expect(texts.map((t) => t.probability)).toEqual(['25,0 %', '25,0 %', '25,0 %', '25,0 %'])
  })
})

describe('LossDemo', () => {
  it.each([
    [0.1, 'loss = -ln(0,100) = 2,303'],
    [0.5, 'loss = -ln(0,500) = 0,693'],
    [0.005, 'loss = -ln(0,005) = 5,298'],
    [1, 'loss = -ln(1,000) = 0,000'],
  ])('p = %s gives %s', (p, text) => {
    expect(lossFormula(p)).toBe(text)
  })

  it('pins the dot at the top of the plot when the loss passes the axis cut', () => {
    expect(lossOf(0.005)).toBeGreaterThan(5)
    expect(lossDot(0.005)).toEqual({ cx: 41.8, cy: plotY(5) })
    expect(plotY(5)).toBe(10)
    expect(lossDot(1).cy).toBe(170)
  })

  it('writes the axis title on its own line under the tick labels, inside the picture', () => {
    // Baselines: a tick label (10 units high) clears the axis at 170, the title (11 high) clears
    // the labels' descenders, and the title's descenders stay inside the picture.
    expect(TICK_LABEL_Y - 10).toBeGreaterThanOrEqual(170)
    expect(AXIS_TITLE_Y - 11).toBeGreaterThanOrEqual(TICK_LABEL_Y + 3)
    expect(AXIS_TITLE_Y + 3).toBeLessThanOrEqual(VIEW_HEIGHT)
  })
})

describe('GradientDemo', () => {
  const start = [START_WEIGHT]

  it('reaches -1,000 after one step and 2,463 after ten with η = 0.1', () => {
    expect(stepLine(takeSteps(start, INITIAL_RATE, 1))).toBe('pas 1 : w = -1,000, pente dL/dw = -8,000, loss = 17,000')
    expect(stepLine(takeSteps(start, INITIAL_RATE, 10))).toMatch(/^pas 10 : w = 2,463,/)
  })

  it('lands on the minimum in one step with η = 0.5 and stays there', () => {
    const t = takeSteps(start, 0.5, 5)
    expect(t).toEqual([-2, 3, 3, 3, 3, 3])
    expect(stepLine(t)).toBe('pas 5 : w = 3,000, pente dL/dw = 0,000, loss = 1,000')
  })

  it('bounces between 8 and −2 with η = 1', () => {
    expect(takeSteps(start, 1, 4)).toEqual([-2, 8, -2, 8, -2])
  })

  it('diverges with η = 1.1: points leave the plot, then steps stop at the magnitude limit', () => {
    const few = takeSteps(start, 1.1, 3)
    expect(visibleTrajectory(few).length).toBeLessThan(few.length)
    const many = takeSteps(start, 1.1, 200)
    const last = many[many.length - 1]
    expect(Math.abs(last)).toBeLessThan(1_000_000)
    expect(Math.abs(last - 1.1 * 2 * (last - 3))).toBeGreaterThanOrEqual(1_000_000)
    expect(takeSteps(many, 1.1, 10)).toEqual(many)
    expect(many.length).toBeLessThan(201)
  })

  it.each([
    [1.1, 'η > 1 : chaque pas dépasse le minimum de plus en plus loin, la loss explose.'],
    [1, 'η = 1 : le poids rebondit indéfiniment entre deux valeurs, sans jamais converger.'],
    [0.7, 'η entre 0,5 et 1 : le poids rebondit de part et d’autre du minimum, en s’en rapprochant.'],
    [0.5, 'η = 0,5 : un seul pas tombe pile sur le minimum, un cas d’école.'],
    [0.02, 'η très petit : la direction est bonne, mais il faut des dizaines de pas.'],
    [0.03, 'η raisonnable : le poids glisse vers le minimum en quelques pas.'],
  ])('comments η = %s', (eta, comment) => {
    expect(rateComment(eta)).toBe(comment)
  })
})
