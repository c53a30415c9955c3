// The four MNIST files as the host knows them, in the host's order: the key the interface asks
// for, the gzip file the mirrors serve, and the same content uncompressed, each with the digest
// that proves it. Browser development mode recognises imported files with it, as the host does.
import catalogueRows from './mnistCatalogue.json'
import type { MnistKey } from './types'

export interface MnistCatalogueRow {
  key: MnistKey
  file: string
  sha256: string
  size: number
  uncompressedFile: string
  uncompressedSha256: string
  uncompressedSize: number
}

// The rows sit in a JSON file so that the build and its Node scripts read the same ones.
export const MNIST_CATALOGUE = catalogueRows as readonly MnistCatalogueRow[]

export const MNIST_KEYS: readonly MnistKey[] = MNIST_CATALOGUE.map((row) => row.key)
