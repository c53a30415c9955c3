import { describe, expect, it } from 'vitest'
import { classCounts, datasetImage, meanDigits, meanImages } from './datasetHelpers'
import type { Dataset } from './types'

// Four 2 × 2 images labelled 3, 1, 3, 3 with every pixel equal to its image number × 51.
const dataset: Dataset = {
  name: 't',
  count: 4,
  width: 2,
  height: 2,
  images: Uint8Array.from({ length: 16 }, (_, i) => Math.floor(i / 4) * 51),
  labels: Uint8Array.from([3, 1, 3, 3]),
}

describe('dataset helpers', () => {
  it('returns image i as a view', () => {
    const image = datasetImage(dataset, 2)
    expect(Array.from(image)).toEqual([102, 102, 102, 102])
    expect(image.buffer).toBe(dataset.images.buffer)
  })

  it('counts each class', () => {
    expect(classCounts(dataset.labels)).toEqual([0, 1, 0, 3, 0, 0, 0, 0, 0, 0])
  })

  it('averages the first images of each digit, in file order, as 0–1 values', () => {
    const firstTwo = meanImages(dataset, 2)
    expect(Array.from(firstTwo[3])).toEqual(new Array(4).fill(Math.fround(51 / 255)))
    expect(Array.from(firstTwo[1])).toEqual(new Array(4).fill(Math.fround(51 / 255)))
    expect(Array.from(meanImages(dataset, 10)[3])[0]).toBeCloseTo((0 + 102 + 153) / 3 / 255, 6)
    expect(Array.from(firstTwo[7])).toEqual([0, 0, 0, 0])
    expect(firstTwo).toHaveLength(10)
  })

  it('averages each digit of a dataset for the data view, scaled to 0–1', () => {
    const images = new Uint8Array(3 * 784)
    images[0] = 255 // image 0, label 2
    images[784] = 51 // image 1, label 2
    const threeImages: Dataset = {
      name: 't',
      count: 3,
      width: 28,
      height: 28,
      images,
      labels: new Uint8Array([2, 2, 7]),
    }
    const means = meanDigits(threeImages)
    expect(means).toHaveLength(10)
    expect(means[2][0]).toBeCloseTo(0.6)
    expect(means[7][0]).toBe(0)
    expect(means[0].every((v) => v === 0)).toBe(true)
  })
})
