import { describe, expect, it } from 'vitest'
import { activationNormaliser, activationShare, weightMaps } from './weightGridMaps'

// A 784 → 2 → 10 network: neuron 0's weights peak at 0.5, neuron 1's at −2.
function twoNeuronParams(): Float32Array {
  const params = new Float32Array(784 * 2 + 2 + 2 * 10 + 10)
  params[10] = 0.5
  params[784 + 3] = -2
  return params
}

describe('weight maps', () => {
  it('gives one map per first-layer neuron, viewing its 784 weights', () => {
    const params = twoNeuronParams()
    const maps = weightMaps(params, [784, 2, 10], false)
    expect(maps).toHaveLength(2)
    expect(maps[1].weights).toHaveLength(784)
    expect(maps[1].weights[3]).toBe(-2)
    expect(maps[1].weights.buffer).toBe(params.buffer)
  })

  it.each([
    [false, [0.5, 2]],
    [true, [2, 2]],
  ])('with a common scale %s scales the maps to %j', (common, scales) => {
    expect(weightMaps(twoNeuronParams(), [784, 2, 10], common).map((m) => m.scale)).toEqual(scales)
  })

  it.each([
    ['no parameters yet', null, [784, 2, 10]],
    ['an input size other than 784', new Float32Array(4 * 2 + 2), [4, 2]],
    ['a single size', new Float32Array(784), [784]],
    ['a vector of another network', twoNeuronParams(), [784, 3, 10]],
  ])('is empty with %s', (_, params, sizes) => {
    expect(weightMaps(params, sizes, false)).toEqual([])
  })
})

describe('activation bars', () => {
  it('scale to the largest magnitude and never divide by zero', () => {
    expect(activationNormaliser(null)).toBe(1)
    expect(activationNormaliser([0, 0])).toBe(1e-6)
    expect(activationNormaliser([0.5, -4, 2])).toBe(4)
  })

  it.each([
    [2, 4, 0.5],
    [-1, 4, 0],
    [4, 4, 1],
    [0, 1e-6, 0],
    [NaN, 1, 0],
  ])('activation %s over %s fills %s', (a, n, share) => {
    expect(activationShare(a, n)).toBe(share)
  })
})

describe('WeightGrid', () => {
  it('draws one button per neuron, marks the focus and reports a click', async () => {
    const { mount } = await import('@vue/test-utils')
    const WeightGrid = (await import('./WeightGrid.vue')).default
    const wrapper = mount(WeightGrid, {
      props: { params: twoNeuronParams(), sizes: [784, 2, 10], focus: 1, activations: [3, -1] },
    })
    const buttons = wrapper.findAll('button.weight-cell')
    expect(buttons.map((b) => b.attributes('title'))).toEqual(['Neurone 1 de la couche 1', 'Neurone 2 de la couche 1'])
    expect(buttons.map((b) => b.classes().includes('focused'))).toEqual([false, true])
    expect(wrapper.findAll('.weight-bar').map((b) => b.attributes('style'))).toEqual(['width: 100%;', 'width: 0%;'])
    await buttons[1].trigger('click')
    expect(wrapper.emitted('select')).toEqual([[1]])
  })

  it('keeps every button but no canvas while out of sight, and draws the maps again when shown', async () => {
    const { mount } = await import('@vue/test-utils')
    const WeightGrid = (await import('./WeightGrid.vue')).default
    const props = { params: twoNeuronParams(), sizes: [784, 2, 10], drawn: false }
    const wrapper = mount(WeightGrid, { props })
    expect(wrapper.findAll('button.weight-cell')).toHaveLength(2)
    expect(wrapper.findAll('canvas')).toHaveLength(0)
    expect(wrapper.findAll('.map-placeholder').map((p) => p.attributes('style'))).toEqual([
      'width: 64px; height: 64px;',
      'width: 64px; height: 64px;',
    ])
    await wrapper.setProps({ drawn: true })
    expect(wrapper.findAll('canvas')).toHaveLength(2)
  })
})
