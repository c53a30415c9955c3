import type { Dataset } from './types'

/** Image i's width × height bytes, as a view into the dataset's buffer. */
export function datasetImage(dataset: Dataset, i: number): Uint8Array {
  const size = dataset.width * dataset.height
  return dataset.images.subarray(i * size, (i + 1) * size)
}

/** How many labels equal 0, 1, … 9. */
export function classCounts(labels: ArrayLike<number>): number[] {
  const counts = new Array<number>(10).fill(0)
  for (let i = 0; i < labels.length; i++) {
    const label = labels[i]
    if (label >= 0 && label <= 9) counts[label]++
  }
  return counts
}

/**
 * Per-pixel mean (0–1) of the first `limit` images labelled `digit`, in file order;
 * all zeros when the digit has no image.
 */
export function meanImage(dataset: Dataset, digit: number, limit: number): Float32Array {
  const size = dataset.width * dataset.height
  const sums = new Float64Array(size)
  let taken = 0
  for (let i = 0; i < dataset.count && taken < limit; i++) {
    if (dataset.labels[i] !== digit) continue
    const image = datasetImage(dataset, i)
    for (let p = 0; p < size; p++) sums[p] += image[p]
    taken++
  }
  const mean = new Float32Array(size)
  if (taken > 0) for (let p = 0; p < size; p++) mean[p] = sums[p] / taken / 255
  return mean
}
