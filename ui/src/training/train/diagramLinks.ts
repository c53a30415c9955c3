// Which links of a layer the diagram draws, and the value each link shows in the three readings.

export type LinkReading = 'weights' | 'signal' | 'delta'

/** Magnitudes sampled to find a layer's threshold: fewer than 8 000 even for 50 176 weights. */
const SAMPLE_TARGET = 4000

/**
 * The magnitude above which about `budget` of the layer's links are drawn, found on every
 * stride-th value instead of sorting the whole layer. 0 when the whole layer fits the budget;
 * links equal to the threshold are drawn, so slightly more than the budget can appear.
 */
export function linkThreshold(values: ArrayLike<number>, budget: number): number {
  const count = values.length
  if (count <= budget) return 0
  const stride = Math.max(1, Math.floor(count / SAMPLE_TARGET))
  const sample = new Float64Array(Math.ceil(count / stride))
  for (let i = 0, s = 0; i < count; i += stride, s++) sample[s] = Math.abs(values[i])
  sample.sort()
  const kept = (budget / count) * sample.length
  const index = Math.max(0, Math.floor(sample.length - kept))
  // A budget of 0 keeps nothing: no magnitude reaches an infinite threshold.
  return index < sample.length ? sample[index] : Infinity
}

/** The first layer gets a quarter of the budget: its 50 176 links would hide everything else. */
export function layerBudget(layer: number, maxLinks: number): number {
  return layer === 0 ? Math.round(maxLinks / 4) : maxLinks
}

/**
 * The value each link of one layer shows, one per weight (neuron j's input i at j × inSize + i),
 * written into `out`. "delta" without a previous vector and "signal" without input values give
 * all zeros, so nothing of that layer is drawn.
 */
export function linkValues(
  reading: LinkReading,
  weights: Float32Array,
  inSize: number,
  previous: Float32Array | null,
  inputs: ArrayLike<number> | null,
  out: Float32Array,
): Float32Array {
  const count = weights.length
  if (reading === 'weights') {
    out.set(weights)
  } else if (reading === 'delta') {
    if (!previous) out.fill(0)
    else for (let w = 0; w < count; w++) out[w] = weights[w] - previous[w]
  } else if (!inputs || inputs.length < inSize) {
    out.fill(0)
  } else {
    for (let w = 0; w < count; w++) out[w] = weights[w] * inputs[w % inSize]
  }
  return out
}
