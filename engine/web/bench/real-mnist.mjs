// The real MNIST data set (60 000 training and 10 000 test images) from the uncompressed IDX
// files that `make real-mnist` writes under build/real-mnist/uncompressed.

import { readFileSync } from 'node:fs'
import path from 'node:path'

import { repositoryRoot } from '../tests/engine-fixtures.mjs'

const folder = path.join(repositoryRoot, 'build/real-mnist/uncompressed')

// IDX: a big-endian header of the magic number and one 32-bit size per dimension, then the bytes.
function idxBody(file, dimensions) {
  const bytes = readFileSync(path.join(folder, file))
  return new Uint8Array(bytes.buffer, bytes.byteOffset + 4 + 4 * dimensions, bytes.length - 4 - 4 * dimensions)
}

function dataset(name, prefix) {
  const labels = idxBody(`${prefix}-labels-idx1-ubyte`, 1).slice()
  const images = idxBody(`${prefix}-images-idx3-ubyte`, 3).slice()
  return { name, count: labels.length, width: 28, height: 28, images, labels }
}

export function realMnist() {
  return { train: dataset('MNIST entraînement', 'train'), test: dataset('MNIST test', 't10k') }
}
