import { describe, expect, it } from 'vitest'
import { layerName, neuronWeights, splitLayers } from './params'

const SIZES = [784, 64, 32, 10]

describe('splitLayers', () => {
  it('cuts 52 650 values into three layers of views at the shared layout offsets', () => {
    const params = Float32Array.from({ length: 52650 }, (_, i) => i)
    const layers = splitLayers(params, SIZES)
    expect(layers.map((l) => [l.inSize, l.outSize, l.weights.length, l.biases.length])).toEqual([
      [784, 64, 50176, 64],
      [64, 32, 2048, 32],
      [32, 10, 320, 10],
    ])
    expect([layers[1].weights[0], layers[1].biases[0], layers[2].weights[0], layers[2].biases[9]]).toEqual([
      50240, 52288, 52320, 52649,
    ])
    expect(layers[0].weights.buffer).toBe(params.buffer)
    params[50176] = -7 // the views see changes: nothing was copied
    expect(layers[0].biases[0]).toBe(-7)
  })

  it.each([52649, 52651])('fails with %i values', (length) => {
    expect(() => splitLayers(new Float32Array(length), SIZES)).toThrow(
      new Error('Paramètres et architecture incohérents'),
    )
  })

  it('gives row j of the weights as neuron j', () => {
    const layer = splitLayers(
      Float32Array.from({ length: 2 * 3 + 3 }, (_, i) => i),
      [2, 3],
    )[0]
    expect(Array.from(neuronWeights(layer, 2))).toEqual([4, 5])
  })

  it('names the layers', () => {
    expect([layerName(0, 3), layerName(1, 3), layerName(2, 3)]).toEqual(['couche 1', 'couche 2', 'sortie'])
  })
})
