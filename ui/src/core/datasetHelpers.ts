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

// A function of its own, called once per image, so that the engine compiles it early instead of
// interpreting one long loop over the whole set.
function addImage(sum: Uint32Array, images: Uint8Array, offset: number, size: number): void {
  for (let p = 0; p < size; p++) sum[p] += images[offset + p]
}

/**
 * Per-pixel means (0–1) of the first `limit` images of each digit 0–9, in file order; all zeros
 * for a digit without images. One pass over the images, stopping once every digit has its
 * `limit`: the whole training set is 47 MB, read while the learner waits.
 */
export function meanImages(dataset: Dataset, limit: number): Float32Array[] {
  const size = dataset.width * dataset.height
  // Whole numbers, exact: even 60 000 images of 255 stay far below 2³².
  const sums = Array.from({ length: 10 }, () => new Uint32Array(size))
  const taken = new Array<number>(10).fill(0)
  let complete = 0
  const { images, labels } = dataset
  for (let i = 0; i < dataset.count && complete < 10; i++) {
    const digit = labels[i]
    if (!(digit >= 0 && digit <= 9) || taken[digit] >= limit) continue
    addImage(sums[digit], images, i * size, size)
    if (++taken[digit] === limit) complete++
  }
  return sums.map((sum, digit) => {
    const mean = new Float32Array(size)
    if (taken[digit] > 0) for (let p = 0; p < size; p++) mean[p] = sum[p] / taken[digit] / 255
    return mean
  })
}

/** Images per class averaged into a mean digit. */
export const MEAN_LIMIT = 2000

/** The ten mean digits of a dataset, each over its first MEAN_LIMIT images of that class. */
export function meanDigits(dataset: Dataset): Float32Array[] {
  return meanImages(dataset, MEAN_LIMIT)
}
