import { describe, expect, it } from 'vitest'
import { decodeMnist, decodeMnistMoving, type MnistFiles } from './mnistDecode'
import { decodeMnistOffThread } from './mnistDecoder'
import { fakeTaskWorker } from '@/testing/fakeTaskWorker'
import { imageFile, labelFile } from '@/testing/idxFixtures'

const files = (overrides: Partial<MnistFiles> = {}): MnistFiles => ({
  trainImages: imageFile(3),
  trainLabels: labelFile([1, 2, 3]),
  testImages: imageFile(2, (i) => 255 - (i % 256)),
  testLabels: labelFile([0, 9]),
  ...overrides,
})

describe('decodeMnistOffThread', () => {
  it('gives the page views into the files and the engine compact copies, all moved, none copied', async () => {
    const sent = files()
    const decoded = await decodeMnistOffThread(sent, () => fakeTaskWorker(decodeMnistMoving).worker)
    expect(decoded).toEqual(decodeMnist(files()))
    const { train, engineTrain, engineTest } = decoded
    expect([train.images.byteOffset, train.images.buffer.byteLength, train.labels.byteOffset]).toEqual([16, 2368, 8])
    expect([
      engineTrain.images.byteOffset,
      engineTrain.images.buffer.byteLength,
      engineTest.labels.buffer.byteLength,
    ]).toEqual([0, 3 * 784, 2])
    expect(sent.trainImages.byteLength).toBe(0)
  })

  it.each([
    [
      'a truncated training image file',
      { trainImages: imageFile(3).subarray(0, 2367) },
      'Taille IDX incohérente : 2367 octets, 2368 attendus',
    ],
    ['labels in place of the test images', { testImages: labelFile([0, 9]) }, 'Fichier d’images IDX attendu'],
    ['a label of 10', { testLabels: labelFile([0, 10]) }, 'Étiquette invalide à l’index 1 : 10'],
  ])('fails through the worker with the same text as in the page: %s', async (_, broken, message) => {
    expect(() => decodeMnist(files(broken))).toThrow(new Error(message))
    const worker = fakeTaskWorker(decodeMnistMoving).worker
    await expect(decodeMnistOffThread(files(broken), () => worker)).rejects.toThrow(new Error(message))
  })
})
