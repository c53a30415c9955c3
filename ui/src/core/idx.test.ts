import { describe, expect, it } from 'vitest'
import { decodeIdxPair, readIdxHeader } from './idx'
import { idxFile, imageFile, labelFile } from '@/testing/idxFixtures'

describe('readIdxHeader', () => {
  it.each([
    ['7 bytes', new Uint8Array(7), 'Fichier IDX tronqué'],
    ['signed bytes (0x09), short file', idxFile(0x0901, [1], 1), 'Type IDX non géré (octets non signés attendus)'],
    [
      'signed bytes (0x09), long file',
      idxFile(0x0903, [10, 28, 28], 100),
      'Type IDX non géré (octets non signés attendus)',
    ],
    ['nonzero first byte', Uint8Array.from([1, 0, 8, 1, 0, 0, 0, 0]), 'Type IDX non géré (octets non signés attendus)'],
    ['one element missing', idxFile(2049, [3], 2), 'Taille IDX incohérente : 10 octets, 11 attendus'],
  ])('%s fails with its message', (_, bytes, message) => {
    expect(() => readIdxHeader(bytes)).toThrow(new Error(message))
  })

  it('reads an empty label header of 8 bytes', () => {
    expect(readIdxHeader(idxFile(2049, [0]))).toEqual({ magic: 2049, dims: [0], headerBytes: 8 })
  })

  it('writes both lengths without grouping, even past 2^53', () => {
    const huge = idxFile(0x0803, [0xffffffff, 0xffffffff, 0xffffffff], 0)
    expect(() => readIdxHeader(huge)).toThrow(`Taille IDX incohérente : 16 octets, ${16n + 0xffffffffn ** 3n} attendus`)
  })

  it('fails in French when the dimension list is cut short', () => {
    const cut = idxFile(0x0803, [1], 0) // announces 3 dimensions, holds one
    expect(() => readIdxHeader(cut)).toThrow(/IDX/)
  })

  it('reports the training image file one byte too long with both exact lengths', () => {
    const file = idxFile(2051, [60000, 28, 28], 47_040_001)
    expect(() => readIdxHeader(file)).toThrow('Taille IDX incohérente : 47040017 octets, 47040016 attendus')
  })

  it('reads a header inside a larger buffer at its offset', () => {
    const outer = new Uint8Array(20)
    outer.set(idxFile(2049, [2], [3, 4]), 5)
    expect(readIdxHeader(outer.subarray(5, 15)).dims).toEqual([2])
  })
})

describe('decodeIdxPair', () => {
  it('decodes a pair into views of the given buffers, without copying', () => {
    const images = imageFile(3)
    const labels = labelFile([7, 0, 9])
    const dataset = decodeIdxPair('MNIST test', images, labels)
    expect(dataset).toMatchObject({ name: 'MNIST test', count: 3, width: 28, height: 28 })
    expect(dataset.images.buffer).toBe(images.buffer)
    expect(dataset.images.byteOffset).toBe(16)
    expect(dataset.images.length).toBe(3 * 784)
    expect(dataset.labels.buffer).toBe(labels.buffer)
    expect(Array.from(dataset.labels)).toEqual([7, 0, 9])
  })

  it('takes width from columns and height from rows', () => {
    const dataset = decodeIdxPair('x', idxFile(2051, [2, 3, 5], 30), labelFile([1, 2]))
    expect([dataset.width, dataset.height]).toEqual([5, 3])
  })

  it.each([
    ['label file in place of the image file', () => [labelFile([1]), labelFile([1])], 'Fichier d’images IDX attendu'],
    ['image file in place of the label file', () => [imageFile(1), imageFile(1)], 'Fichier d’étiquettes IDX attendu'],
    [
      'training images with test labels',
      () => [imageFile(5), labelFile([1, 2])],
      'Nombre d’images et d’étiquettes différent',
    ],
    [
      'label 10 at the sixth position',
      () => [imageFile(7), labelFile([0, 1, 2, 3, 4, 10, 11])],
      'Étiquette invalide à l’index 5 : 10',
    ],
    // The image file's fault is reported before the label file's.
    ['both files broken', () => [new Uint8Array(3), new Uint8Array(9)], 'Fichier IDX tronqué'],
  ])('%s fails with its message', (_, files, message) => {
    const [images, labels] = files()
    expect(() => decodeIdxPair('x', images, labels)).toThrow(new Error(message))
  })

  it('decodes the full-size training pair to 60 000 images of 28 × 28', () => {
    const dataset = decodeIdxPair(
      'MNIST entraînement',
      idxFile(2051, [60000, 28, 28], 47_040_000),
      idxFile(2049, [60000], 60000),
    )
    expect([dataset.count, dataset.width, dataset.height]).toEqual([60000, 28, 28])
    expect([dataset.images.length, dataset.labels.length]).toEqual([47_040_000, 60000])
  })

  it('fails only with its own French messages on random byte strings', () => {
    const known =
      /^(Fichier IDX tronqué|Type IDX non géré|Taille IDX incohérente : \d+ octets, \d+ attendus|En-tête IDX tronqué|Fichier d’images IDX attendu|Fichier d’étiquettes IDX attendu|Nombre d’images et d’étiquettes différent|Étiquette invalide à l’index \d+ : \d+)/
    let seed = 12345
    const next = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 16
    const randomBytes = () => {
      const bytes = Uint8Array.from({ length: next() % 40 }, () => next() & 0xff)
      // Bias towards headers that pass the first checks so the later ones are reached too.
      if (bytes.length >= 4 && next() % 2 === 0) bytes.set([0, 0, 8, next() % 4], 0)
      return bytes
    }
    for (let round = 0; round < 3000; round++) {
      try {
        decodeIdxPair('x', randomBytes(), randomBytes())
      } catch (error) {
        expect(error).toBeInstanceOf(Error)
        expect((error as Error).message).toMatch(known)
      }
    }
  })
})
