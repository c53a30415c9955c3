// Cuts the engine's flat parameter vector back into layers. Layout, per layer from the input
// side: out × in weights (row j = neuron j's incoming weights), then out biases. Everything
// returned is a view of the given vector, so a 52 650-value snapshot costs no copy.

export interface LayerParams {
  inSize: number
  outSize: number
  /** outSize × inSize values, row-major by neuron. */
  weights: Float32Array
  /** outSize values. */
  biases: Float32Array
}

export function splitLayers(params: Float32Array, sizes: readonly number[]): LayerParams[] {
  const layers: LayerParams[] = []
  let offset = 0
  for (let k = 0; k + 1 < sizes.length; k++) {
    const inSize = sizes[k]
    const outSize = sizes[k + 1]
    const weightCount = inSize * outSize
    if (offset + weightCount + outSize > params.length) break
    const weights = params.subarray(offset, offset + weightCount)
    const biases = params.subarray(offset + weightCount, offset + weightCount + outSize)
    layers.push({ inSize, outSize, weights, biases })
    offset += weightCount + outSize
  }
  if (layers.length !== Math.max(sizes.length - 1, 0) || offset !== params.length) {
    throw new Error('Paramètres et architecture incohérents')
  }
  return layers
}

export function neuronWeights(layer: LayerParams, j: number): Float32Array {
  return layer.weights.subarray(j * layer.inSize, (j + 1) * layer.inSize)
}

/** "couche 1", "couche 2", … and "sortie" for the output layer. */
export function layerName(index: number, count: number): string {
  return index === count - 1 ? 'sortie' : `couche ${index + 1}`
}
