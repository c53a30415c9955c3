// The four MNIST files as the host knows them, in the host's order: the key the interface asks
// for, the gzip file the mirrors serve, and the same content uncompressed, each with the digest
// that proves it. Browser development mode recognises imported files with it, as the host does.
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

export const MNIST_CATALOGUE: readonly MnistCatalogueRow[] = [
  {
    key: 'train-images',
    file: 'train-images-idx3-ubyte.gz',
    sha256: '440fcabf73cc546fa21475e81ea370265605f56be210a4024d2ca8f203523609',
    size: 9912422,
    uncompressedFile: 'train-images-idx3-ubyte',
    uncompressedSha256: 'ba891046e6505d7aadcbbe25680a0738ad16aec93bde7f9b65e87a2fc25776db',
    uncompressedSize: 47040016,
  },
  {
    key: 'train-labels',
    file: 'train-labels-idx1-ubyte.gz',
    sha256: '3552534a0a558bbed6aed32b30c495cca23d567ec52cac8be1a0730e8010255c',
    size: 28881,
    uncompressedFile: 'train-labels-idx1-ubyte',
    uncompressedSha256: '65a50cbbf4e906d70832878ad85ccda5333a97f0f4c3dd2ef09a8a9eef7101c5',
    uncompressedSize: 60008,
  },
  {
    key: 'test-images',
    file: 't10k-images-idx3-ubyte.gz',
    sha256: '8d422c7b0a1c1c79245a5bcf07fe86e33eeafee792b84584aec276f5a2dbc4e6',
    size: 1648877,
    uncompressedFile: 't10k-images-idx3-ubyte',
    uncompressedSha256: '0fa7898d509279e482958e8ce81c8e77db3f2f8254e26661ceb7762c4d494ce7',
    uncompressedSize: 7840016,
  },
  {
    key: 'test-labels',
    file: 't10k-labels-idx1-ubyte.gz',
    sha256: 'f7ae60f92e00ec6debd23a6088c31dbd2371eca3ffa0defaefb259924204aec6',
    size: 4542,
    uncompressedFile: 't10k-labels-idx1-ubyte',
    uncompressedSha256: 'ff7bcfd416de33731a308c3f266cc351222c34898ecbeaf847f06e48f7ec33f2',
    uncompressedSize: 10008,
  },
]

export const MNIST_KEYS: readonly MnistKey[] = MNIST_CATALOGUE.map((row) => row.key)
