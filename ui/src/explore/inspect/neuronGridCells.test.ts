import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import NeuronGrid from './NeuronGrid.vue'
import { neuronCells } from './neuronGridCells'

describe('inspection neuron grid', () => {
  it('paints all-zero values with the background end of the scale and light text', () => {
    for (const mode of ['activation', 'gradient', 'weight']) {
      const cells = neuronCells([0, 0, 0], mode)
      expect(cells.every((c) => c.background === 'rgba(11, 16, 32, 1)' && !c.dark)).toBe(true)
    }
  })

  it('colours by mode on the given or measured scale, with dark text above 0.55 of it', () => {
    const [strong, weak, negative] = neuronCells([1, 0.5, -1], 'weight')
    expect(strong).toMatchObject({ background: 'rgba(56, 189, 248, 1)', dark: true, tooltip: 'neurone 0 : 1,0000' })
    expect(weak.dark).toBe(false)
    expect(negative.background).toBe('rgba(249, 115, 22, 1)')
    expect(neuronCells([-1], 'gradient')[0].background).toBe('rgba(52, 211, 153, 1)')
    expect(neuronCells([-1], 'activation')[0].background).toBe('rgba(11, 16, 32, 1)')
    // A given scale wins over the values' own: 1 of 4 is a quarter, half the colour, light text.
    expect(neuronCells([1], 'activation', 4)[0]).toMatchObject({ background: 'rgba(131, 103, 34, 1)', dark: false })
    expect(neuronCells([0.25], 'weight', null, ['7'])[0]).toMatchObject({ text: '7', tooltip: '7 : 0,2500' })
  })

  it('outlines the selected cell, picks on click, and stays still when not pickable', async () => {
    const wrapper = mount(NeuronGrid, {
      props: { values: [1, 2, 3], selected: 1, columns: 8, cell: 16, caption: 'activations a' },
    })
    const buttons = wrapper.findAll('button')
    expect(buttons[1].classes()).toContain('selected')
    expect(wrapper.find('.cells').attributes('style')).toContain('repeat(3, 16px)')
    await buttons[2].trigger('click')
    expect(wrapper.emitted('pick')).toEqual([[2]])
    expect(wrapper.find('.caption').text()).toBe('activations a')

    const still = mount(NeuronGrid, { props: { values: [1, 2], pickable: false } })
    await still.findAll('button')[0].trigger('click')
    expect(still.emitted('pick')).toBeUndefined()
    expect(still.findAll('button')[0].attributes('tabindex')).toBe('-1')
  })
})
