// Which weight maps WeightGrid shows and how strongly each is coloured.
import { maxAbs } from '@/core/colors'
import { neuronWeights, splitLayers } from '@/core/params'
import { IMAGE_PIXELS } from '@/core/types'

export interface WeightMap {
  /** The neuron's 784 incoming weights, a view into the parameter vector. */
  weights: Float32Array
  /** Magnitude drawn at full colour. */
  scale: number
}

/**
 * One map per first-layer neuron, or none when there are no parameters, the
 * network does not take 28 × 28 images, or the vector does not fit the sizes
 * (parameters and sizes from different networks must not break the view).
 */
export function weightMaps(
  params: Float32Array | null | undefined,
  sizes: readonly number[],
  commonScale: boolean,
): WeightMap[] {
  if (!params || sizes.length < 2 || sizes[0] !== IMAGE_PIXELS) return []
  let first
  try {
    first = splitLayers(params, sizes)[0]
  } catch {
    return []
  }
  const shared = commonScale ? maxAbs(first.weights) : 0
  return Array.from({ length: first.outSize }, (_, n) => {
    const weights = neuronWeights(first, n)
    return { weights, scale: commonScale ? shared : maxAbs(weights) }
  })
}

/** Divisor of the activation bars: the largest activation magnitude, never 0. */
export function activationNormaliser(activations: ArrayLike<number> | null | undefined): number {
  return activations ? Math.max(maxAbs(activations), 1e-6) : 1
}

/** Fraction (0–1) of the bar column an activation fills; negative activations show none. */
export function activationShare(activation: number, normaliser: number): number {
  const share = Math.max(activation, 0) / normaliser
  return Number.isFinite(share) ? Math.min(share, 1) : 0
}
