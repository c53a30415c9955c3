// The interface's copy of the engine's small numeric kernels, so that the
// course demonstrations compute exactly what the real network computes.
// Results are written into `out`; a Float32Array there gives the engine's
// single-precision storage while every intermediate stays in double precision.

export type ActivationKind = 'relu' | 'sigmoid'

/** Element-wise hidden activation: ReLU for "relu", the sigmoid for any other kind. */
export function applyActivation<T extends { [i: number]: number; length: number }>(
  kind: string,
  z: ArrayLike<number>,
  out: T,
): T {
  for (let i = 0; i < z.length; i++) {
    const v = z[i]
    out[i] = kind === 'relu' ? (v > 0 ? v : 0) : 1 / (1 + Math.exp(-v))
  }
  return out
}

/**
 * Softmax with the largest value subtracted first, so that big scores cannot
 * overflow exp(). Each exponential is stored in `out` (rounded to its storage)
 * while the running sum keeps the unrounded values, as the engine does.
 */
export function softmax<T extends { [i: number]: number; length: number }>(z: ArrayLike<number>, out: T): T {
  let m = -Infinity
  for (let i = 0; i < z.length; i++) if (z[i] > m) m = z[i]
  let sum = 0
  for (let i = 0; i < z.length; i++) {
    const e = Math.exp(z[i] - m)
    out[i] = e
    sum += e
  }
  for (let i = 0; i < z.length; i++) out[i] = out[i] / sum
  return out
}

/** Cross-entropy of one sample: −ln p[label], floored so that p = 0 gives a finite loss. */
export function crossEntropy(p: ArrayLike<number>, label: number): number {
  // 0 − ln(…) rather than −ln(…): a certain answer (p = 1) then gives +0, never −0.
  return 0 - Math.log(Math.max(p[label], 1e-12))
}
