// Decisions of the inspection view: which image, which neuron, and the one sum the view
// recomputes itself to show that it lands on the engine's z.
import { neuronWeights, type LayerParams } from '@/core/params'
import type { Architecture, Inspection } from '@/core/types'

export interface NeuronRef {
  layer: number
  neuron: number
}

/**
 * The test index for a typed or computed number: rounded (halves upward) and clamped to the
 * dataset. Null for a value that is no number at all (an emptied field), which selects nothing.
 */
export function clampTestIndex(x: number, count: number): number | null {
  if (!Number.isFinite(x) || count <= 0) return null
  return Math.min(Math.max(Math.floor(x + 0.5), 0), count - 1)
}

/** Index of the largest |v| (first on ties), or −1 when every value is 0. */
export function argmaxAbs(values: ArrayLike<number>): number {
  let best = -1
  let max = 0
  for (let i = 0; i < values.length; i++) {
    const m = Math.abs(values[i])
    if (m > max) {
      max = m
      best = i
    }
  }
  return best
}

/**
 * The first-layer neuron to explain first: the one that received the largest error, or, when
 * no error reached the first layer (or there is no label), the most active one.
 */
export function automaticNeuron(inspection: Inspection): number {
  if (inspection.label !== null && inspection.dz.length > 0) {
    const byError = argmaxAbs(inspection.dz[0])
    if (byError >= 0) return byError
  }
  const byActivation = inspection.a.length > 0 ? argmaxAbs(inspection.a[0]) : -1
  return byActivation >= 0 ? byActivation : 0
}

/** Keeps a selection that exists in the reply's network; falls back layer first, then neuron. */
export function fitSelection(selected: NeuronRef, inspection: Inspection): NeuronRef {
  let { layer, neuron } = selected
  if (layer >= inspection.z.length) {
    layer = 0
    neuron = 0
  }
  if (neuron >= (inspection.z[layer]?.length ?? 0)) neuron = 0
  return { layer, neuron }
}

/** "c2·n5": neuron 5 of the layer that feeds layer l (its 1-based number is l). */
export function inputLabels(l: number, inSize: number): string[] | undefined {
  if (l === 0) return undefined
  return Array.from({ length: inSize }, (_, k) => `c${l}·n${k}`)
}

export interface NeuronComputation {
  l: number
  j: number
  isOut: boolean
  weights: Float32Array
  input: ArrayLike<number>
  contributions: Float64Array
  pos: number
  neg: number
  bias: number
  resum: number
  z: number
  a: number
  dz: number
  gradW: Float64Array
  stale: boolean
  inputLabels?: string[]
}

export function neuronComputation(
  inspection: Inspection | null,
  layers: readonly LayerParams[],
  selected: NeuronRef,
): NeuronComputation | null {
  const { layer: l, neuron: j } = selected
  if (!inspection || layers.length === 0) return null
  const layer = layers[l]
  if (!layer || j >= layer.outSize) return null
  const input = l === 0 ? inspection.input : inspection.a[l - 1]
  // The reply may come from a network of another shape than the latest parameters (a load
  // between the two): nothing that does not line up is shown.
  if (!input || input.length !== layer.inSize || !inspection.z[l] || j >= inspection.z[l].length) return null
  const weights = neuronWeights(layer, j)
  const contributions = new Float64Array(layer.inSize)
  const gradW = new Float64Array(layer.inSize)
  const dz = inspection.dz[l]?.[j] ?? 0
  let pos = 0
  let neg = 0
  for (let k = 0; k < layer.inSize; k++) {
    const c = weights[k] * input[k]
    contributions[k] = c
    if (c > 0) pos += c
    else neg += c
    gradW[k] = dz * input[k]
  }
  const bias = layer.biases[j]
  const resum = pos + neg + bias
  const z = inspection.z[l][j]
  return {
    l,
    j,
    isOut: l === layers.length - 1,
    weights,
    input,
    contributions,
    pos,
    neg,
    bias,
    resum,
    z,
    a: inspection.a[l][j],
    dz,
    gradW,
    stale: Math.abs(resum - z) > 0.001 * Math.max(1, Math.abs(z)),
    inputLabels: inputLabels(l, layer.inSize),
  }
}

export function activationName(architecture: Architecture | null | undefined): string {
  return architecture?.activation === 'sigmoid' ? 'sigmoïde' : 'ReLU'
}

/** A uniformly drawn index in [0, count); `random` is injectable for tests. */
export function randomIndex(count: number, random: () => number = Math.random): number {
  return Math.min(Math.floor(random() * count), count - 1)
}
