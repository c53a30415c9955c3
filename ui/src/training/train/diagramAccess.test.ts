import { describe, expect, it } from 'vitest'
import { diagramDescription, neuronAfterKey } from './diagramAccess'

const SIZES = [784, 64, 32, 10]

describe('diagramDescription', () => {
  it.each([
    [{ layer: 0, neuron: 2 }, '784 → 64 → 32 → 10, neurone 3 de la couche 1 sélectionné'],
    [{ layer: 1, neuron: 31 }, '784 → 64 → 32 → 10, neurone 32 de la couche 2 sélectionné'],
    [{ layer: 2, neuron: 7 }, '784 → 64 → 32 → 10, neurone de sortie « 7 » sélectionné'],
    [null, '784 → 64 → 32 → 10'],
    [{ layer: 3, neuron: 0 }, '784 → 64 → 32 → 10'],
  ])('names the shape and the selected neuron %#', (pick, text) => {
    expect(diagramDescription(SIZES, pick)).toBe(text)
  })

  it('says there is no network without sizes', () => {
    expect(diagramDescription([], null)).toBe('Aucun réseau')
  })
})

describe('neuronAfterKey', () => {
  it.each([
    ['ArrowDown', { layer: 0, neuron: 5 }, { layer: 0, neuron: 6 }],
    ['ArrowUp', { layer: 0, neuron: 5 }, { layer: 0, neuron: 4 }],
    ['ArrowRight', { layer: 0, neuron: 5 }, { layer: 1, neuron: 5 }],
    // 50 does not exist among the 32 of layer 2, nor 20 among the 10 outputs: the last one is taken.
    ['ArrowRight', { layer: 0, neuron: 50 }, { layer: 1, neuron: 31 }],
    ['ArrowRight', { layer: 1, neuron: 20 }, { layer: 2, neuron: 9 }],
    ['ArrowLeft', { layer: 2, neuron: 9 }, { layer: 1, neuron: 9 }],
    // Edges: the selection stays.
    ['ArrowUp', { layer: 0, neuron: 0 }, { layer: 0, neuron: 0 }],
    ['ArrowDown', { layer: 2, neuron: 9 }, { layer: 2, neuron: 9 }],
    ['ArrowLeft', { layer: 0, neuron: 3 }, { layer: 0, neuron: 3 }],
    ['ArrowRight', { layer: 2, neuron: 3 }, { layer: 2, neuron: 3 }],
  ])('%s from %j goes to %j', (key, from, to) => {
    expect(neuronAfterKey(key, SIZES, from)).toEqual(to)
  })

  it('leaves other keys, and a missing network, to the page', () => {
    expect(neuronAfterKey('Enter', SIZES, { layer: 0, neuron: 0 })).toBeNull()
    expect(neuronAfterKey('ArrowDown', [784], { layer: 0, neuron: 0 })).toBeNull()
  })
})
