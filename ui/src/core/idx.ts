// IDX decoding (the MNIST container). Headers are big-endian; the elements are unsigned bytes.
// The decoded dataset's arrays are views into the buffers passed in: the training images are
// 47 MB and are never copied here.
import type { Dataset } from './types'

export interface IdxHeader {
  magic: number
  /** Dimension sizes in file order. */
  dims: number[]
  /** Offset of the first element: 4 + 4 × number of dimensions. */
  headerBytes: number
}

const IMAGE_MAGIC = 2051
const LABEL_MAGIC = 2049

export function readIdxHeader(bytes: Uint8Array): IdxHeader {
  if (bytes.length < 8) throw new Error('Fichier IDX tronqué')
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const magic = view.getUint32(0, false)
  if (magic >>> 8 !== 8) throw new Error('Type IDX non géré (octets non signés attendus)')
  const dimCount = magic & 0xff
  const headerBytes = 4 + 4 * dimCount
  if (headerBytes > bytes.length) throw new Error('En-tête IDX tronqué : dimensions manquantes')
  const dims: number[] = []
  // BigInt keeps the expected length exact even when hostile dimensions multiply past 2^53.
  let elements = 1n
  for (let k = 0; k < dimCount; k++) {
    const size = view.getUint32(4 + 4 * k, false)
    dims.push(size)
    elements *= BigInt(size)
  }
  const expected = BigInt(headerBytes) + elements
  if (BigInt(bytes.length) !== expected) {
    throw new Error(`Taille IDX incohérente : ${bytes.length} octets, ${expected} attendus`)
  }
  return { magic, dims, headerBytes }
}

export function decodeIdxPair(name: string, imageBytes: Uint8Array, labelBytes: Uint8Array): Dataset {
  const imageHeader = readIdxHeader(imageBytes)
  const labelHeader = readIdxHeader(labelBytes)
  if (imageHeader.magic !== IMAGE_MAGIC) throw new Error('Fichier d’images IDX attendu')
  if (labelHeader.magic !== LABEL_MAGIC) throw new Error('Fichier d’étiquettes IDX attendu')
  const [count, rows, columns] = imageHeader.dims
  if (labelHeader.dims[0] !== count) throw new Error('Nombre d’images et d’étiquettes différent')
  const labels = labelBytes.subarray(labelHeader.headerBytes)
  for (let i = 0; i < labels.length; i++) {
    if (labels[i] > 9) throw new Error(`Étiquette invalide à l’index ${i} : ${labels[i]}`)
  }
  return {
    name,
    count,
    width: columns,
    height: rows,
    images: imageBytes.subarray(imageHeader.headerBytes),
    labels,
  }
}
