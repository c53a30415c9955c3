import { describe, expect, it } from 'vitest'
import { splitLayers } from '@/core/params'
import type { Inspection } from '@/core/types'
import {
  automaticNeuron,
  clampTestIndex,
  fitSelection,
  inputLabels,
  neuronComputation,
  randomIndex,
} from './inspectLogic'

const f32 = (values: number[]) => Float32Array.from(values)

// A 3 → 2 → 2 network small enough to check every sum by hand.
//   layer 0: neuron 0 weights [1, -2, 0.5] bias 0.25; neuron 1 weights [0, 3, -1] bias -1
//   layer 1: neuron 0 weights [2, -1] bias 0.5;       neuron 1 weights [-0.5, 1] bias 0
const SIZES = [3, 2, 2]
const PARAMS = f32([1, -2, 0.5, 0, 3, -1, 0.25, -1, 2, -1, -0.5, 1, 0.5, 0])
const INPUT = f32([0.5, 0.25, 1])
// z0 = [0.5 - 0.5 + 0.5 + 0.25, 0 + 0.75 - 1 - 1] = [0.75, -1.25]; ReLU → a0 = [0.75, 0]
// z1 = [1.5 - 0 + 0.5, -0.375 + 0] = [2, -0.375]

function inspection(overrides: Partial<Inspection> = {}): Inspection {
  return {
    label: 1,
    input: INPUT,
    z: [f32([0.75, -1.25]), f32([2, -0.375])],
    a: [f32([0.75, 0]), f32([0.9, 0.1])],
    probabilities: f32([0.9, 0.1]),
    prediction: 0,
    loss: 2.3,
    dz: [f32([0.2, 0]), f32([0.9, -0.9])],
    dInput: new Float32Array(3),
    saliency: new Float32Array(3),
    ...overrides,
  }
}

describe('test index', () => {
  it.each([
    [12000, 9999],
    [-3, 0],
    [4.5, 5],
    [4.49, 4],
    [-0.5, 0],
    [9999, 9999],
  ])('%s selects %s among 10 000 images', (typed, index) => {
    expect(clampTestIndex(typed, 10000)).toBe(index)
  })

  it('selects nothing for an emptied field or without images', () => {
    expect(clampTestIndex(NaN, 10000)).toBeNull()
    expect(clampTestIndex(3, 0)).toBeNull()
  })

  it('draws random indexes inside the dataset, even for a draw of almost 1', () => {
    expect(randomIndex(10, () => 0)).toBe(0)
    expect(randomIndex(10, () => 0.999999999)).toBe(9)
  })
})

describe('automatic neuron choice', () => {
  it.each([
    [
      'the largest first-layer |dz| when labelled',
      { dz: [f32([0.1, -0.3, 0.3]), f32([1])], a: [f32([5, 0, 0]), f32([1])] },
      1,
    ],
    [
      'the largest activation when every first-layer error is 0',
      { dz: [f32([0, 0, 0]), f32([1])], a: [f32([0, 0.2, 0.7]), f32([1])] },
      2,
    ],
    [
      'the largest activation without a label',
      { label: null, dz: [f32([9, 0, 0]), f32([1])], a: [f32([0, 0.2, 0.1]), f32([1])] },
      1,
    ],
    [
      'neuron 0 when errors and activations are all 0',
      { dz: [f32([0, 0, 0]), f32([1])], a: [f32([0, 0, 0]), f32([1])] },
      0,
    ],
  ])('takes %s', (_, overrides, neuron) => {
    expect(automaticNeuron(inspection(overrides as Partial<Inspection>))).toBe(neuron)
  })
})

describe('selection fitting a new reply', () => {
  it('falls back to {0, 0} when the layer is gone, to neuron 0 when only the neuron is', () => {
    const reply = inspection()
    expect(fitSelection({ layer: 2, neuron: 7 }, reply)).toEqual({ layer: 0, neuron: 0 })
    expect(fitSelection({ layer: 1, neuron: 5 }, reply)).toEqual({ layer: 1, neuron: 0 })
    expect(fitSelection({ layer: 1, neuron: 1 }, reply)).toEqual({ layer: 1, neuron: 1 })
  })
})

describe('neuron computation', () => {
  const layers = splitLayers(PARAMS, SIZES)

  it('re-sums a first-layer neuron from the parameters onto the engine’s z', () => {
    const c = neuronComputation(inspection(), layers, { layer: 0, neuron: 0 })!
    expect(Array.from(c.contributions)).toEqual([0.5, -0.5, 0.5])
    expect(c).toMatchObject({
      l: 0,
      j: 0,
      isOut: false,
      pos: 1,
      neg: -0.5,
      bias: 0.25,
      resum: 0.75,
      z: 0.75,
      a: 0.75,
      stale: false,
    })
    // dz × input per link: the correction each weight would get.
    expect(Array.from(c.gradW)).toEqual(Array.from(INPUT, (x) => Math.fround(0.2) * x))
    expect(c.inputLabels).toBeUndefined()
  })

  it('feeds an output neuron with the previous layer’s activations and labels them c<l>·n<k>', () => {
    const c = neuronComputation(inspection(), layers, { layer: 1, neuron: 0 })!
    expect(Array.from(c.input)).toEqual([0.75, 0])
    expect(c).toMatchObject({ isOut: true, pos: 1.5, neg: 0, resum: 2, stale: false })
    expect(Array.from(c.gradW)).toEqual([Math.fround(0.9) * 0.75, 0])
    expect(c.inputLabels).toEqual(['c1·n0', 'c1·n1'])
    expect(inputLabels(2, 32)?.[31]).toBe('c2·n31')
  })

  it('is stale once the parameters moved more than 0.001 × max(1, |z|) away from the reply', () => {
    const moved = PARAMS.slice()
    moved[6] = 0.25 + 0.0011 // bias of neuron 0: resum 0.7511 against z 0.75
    expect(neuronComputation(inspection(), splitLayers(moved, SIZES), { layer: 0, neuron: 0 })!.stale).toBe(true)
    moved[6] = 0.25 + 0.0009
    expect(neuronComputation(inspection(), splitLayers(moved, SIZES), { layer: 0, neuron: 0 })!.stale).toBe(false)
    // Relative for large sums: z = 2 tolerates 0.002.
    moved[12] = 0.5 + 0.0015
    expect(neuronComputation(inspection(), splitLayers(moved, SIZES), { layer: 1, neuron: 0 })!.stale).toBe(false)
  })

  it('is absent without a reply, without layers, or for a neuron outside the network', () => {
    expect(neuronComputation(null, layers, { layer: 0, neuron: 0 })).toBeNull()
    expect(neuronComputation(inspection(), [], { layer: 0, neuron: 0 })).toBeNull()
    expect(neuronComputation(inspection(), layers, { layer: 2, neuron: 0 })).toBeNull()
    expect(neuronComputation(inspection(), layers, { layer: 0, neuron: 2 })).toBeNull()
    // Parameters of another shape than the reply's network (a load in between).
    const other = splitLayers(new Float32Array(4 * 2 + 2 + 2 * 2 + 2), [4, 2, 2])
    expect(neuronComputation(inspection(), other, { layer: 0, neuron: 0 })).toBeNull()
  })
})
