// Turns the four MNIST files into the page's two datasets and the engine's compact copies of
// them. The same function runs in the decoding worker and, where no worker can be started, in
// the page itself, so both ways check the same rules and fail with the same texts.
import { meanDigits } from './datasetHelpers'
import { decodeIdxPair } from './idx'
import type { Dataset } from './types'
import type { Worked } from './workerTaskAnswer'

/** The four decompressed IDX files as read from the host. */
export interface MnistFiles {
  trainImages: Uint8Array
  trainLabels: Uint8Array
  testImages: Uint8Array
  testLabels: Uint8Array
}

export interface DecodedMnist {
  /** Views into the received files, kept by the page for the data views. */
  train: Dataset
  test: Dataset
  /** Compact copies of exactly the image and label bytes, to be moved to the engine. */
  engineTrain: Dataset
  engineTest: Dataset
  /** The ten mean digits of the training set: averaging 20 000 images held the page for 35 ms. */
  trainMeans: Float32Array[]
}

function compactCopy(dataset: Dataset): Dataset {
  return { ...dataset, images: dataset.images.slice(), labels: dataset.labels.slice() }
}

export function decodeMnist(files: MnistFiles): DecodedMnist {
  const train = decodeIdxPair('MNIST entraînement', files.trainImages, files.trainLabels)
  const test = decodeIdxPair('MNIST test', files.testImages, files.testLabels)
  return { train, test, engineTrain: compactCopy(train), engineTest: compactCopy(test), trainMeans: meanDigits(train) }
}

/** Every buffer behind the arrays, once each (a transfer list may not name a buffer twice). */
export function buffersOf(arrays: readonly Uint8Array[]): ArrayBuffer[] {
  return [...new Set(arrays.map((array) => array.buffer as ArrayBuffer))]
}

export const filesOf = (files: MnistFiles) => [files.trainImages, files.trainLabels, files.testImages, files.testLabels]

export const datasetArrays = (...datasets: Dataset[]) => datasets.flatMap((d) => [d.images, d.labels])

/** The worker's side: the page's datasets are views into the files it sent, so giving the files
 *  back gives them; the engine's copies go with them. */
export function decodeMnistMoving(files: MnistFiles): Worked<DecodedMnist> {
  const decoded = decodeMnist(files)
  const { train, test, engineTrain, engineTest, trainMeans } = decoded
  return {
    result: decoded,
    transfer: [
      ...buffersOf([...filesOf(files), ...datasetArrays(train, test, engineTrain, engineTest)]),
      ...trainMeans.map((mean) => mean.buffer as ArrayBuffer),
    ],
  }
}
