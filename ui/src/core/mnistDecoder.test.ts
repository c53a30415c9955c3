import { describe, expect, it } from 'vitest'
import { decodeMnist, type MnistFiles } from './mnistDecode'
import { answerDecodeRequest } from './mnistDecoderAnswer'
import { DECODER_CRASH_TEXT, decodeMnistOffThread, type DecoderWorker } from './mnistDecoder'
import type { MnistDecoderOutbound } from './mnistDecoderMessages'
import { imageFile, labelFile } from '@/testing/idxFixtures'

const files = (overrides: Partial<MnistFiles> = {}): MnistFiles => ({
  trainImages: imageFile(3),
  trainLabels: labelFile([1, 2, 3]),
  testImages: imageFile(2, (i) => 255 - (i % 256)),
  testLabels: labelFile([0, 9]),
  ...overrides,
})

type Behaviour = 'answers' | 'fails to load' | 'crashes'

/**
 * A worker that runs the real worker's answer on a later turn, moving buffers both ways as a
 * browser does (the sender's arrays are left empty), so a copy that should have been a move,
 * or a buffer named twice in a transfer list, shows.
 */
function fakeWorker(behaviour: Behaviour) {
  const log: string[] = []
  const worker: DecoderWorker = {
    onmessage: null,
    onerror: null,
    postMessage(message, { transfer }) {
      const received = structuredClone(message, { transfer }) as MnistFiles
      setTimeout(() => {
        if (behaviour === 'crashes') return worker.onerror?.({ message: 'out of memory', preventDefault() {} } as never)
        const { reply, transfer: back } = answerDecodeRequest(received)
        worker.onmessage?.({ data: structuredClone(reply, { transfer: back }) } as MessageEvent<MnistDecoderOutbound>)
      })
    },
    terminate: () => log.push('terminated'),
  }
  setTimeout(() =>
    behaviour === 'fails to load'
      ? worker.onerror?.({ message: '', preventDefault() {} } as never)
      : worker.onmessage?.({ data: { type: 'ready' } } as MessageEvent<MnistDecoderOutbound>),
  )
  return { worker, log }
}

describe('decodeMnistOffThread', () => {
  it('gives the page views into the files and the engine compact copies, moving every buffer', async () => {
    const sent = files()
    const expected = decodeMnist(files())
    const { worker, log } = fakeWorker('answers')
    const decoded = await decodeMnistOffThread(sent, () => worker)
    expect(decoded).toEqual(expected)
    expect([decoded.train.images.byteOffset, decoded.train.labels.byteOffset]).toEqual([16, 8])
    expect([decoded.train.images.buffer.byteLength, decoded.train.labels.buffer.byteLength]).toEqual([16 + 3 * 784, 11])
    expect([decoded.engineTrain.images.byteOffset, decoded.engineTrain.images.buffer.byteLength]).toEqual([0, 3 * 784])
    expect(decoded.engineTrain.images.buffer).not.toBe(decoded.train.images.buffer)
    // Moved to the worker, not copied.
    expect(sent.trainImages.byteLength).toBe(0)
    expect(log).toEqual(['terminated'])
  })

  it.each([
    [
      'a truncated training label file',
      { trainLabels: labelFile([1, 2, 3]).subarray(0, 10) },
      'Taille IDX incohérente : 10 octets, 11 attendus',
    ],
    ['labels in place of the test images', { testImages: labelFile([0, 9]) }, 'Fichier d’images IDX attendu'],
    ['a label of 10', { testLabels: labelFile([0, 10]) }, 'Étiquette invalide à l’index 1 : 10'],
  ])('fails through the worker with the in-page text: %s', async (_, broken, message) => {
    expect(() => decodeMnist(files(broken))).toThrow(new Error(message))
    const { worker, log } = fakeWorker('answers')
    await expect(decodeMnistOffThread(files(broken), () => worker)).rejects.toThrow(new Error(message))
    expect(log).toEqual(['terminated'])
  })

  it.each([
    ['no worker can be made', () => null],
    ['the worker’s script does not load', () => fakeWorker('fails to load').worker],
  ])('decodes in the page when %s, with the files left intact', async (_, start) => {
    const sent = files()
    await expect(decodeMnistOffThread(sent, start)).resolves.toEqual(decodeMnist(files()))
    expect(sent.trainImages.byteLength).toBe(16 + 3 * 784)
  })

  it('fails in French when the worker dies while decoding', async () => {
    const { worker, log } = fakeWorker('crashes')
    await expect(decodeMnistOffThread(files(), () => worker)).rejects.toThrow(`${DECODER_CRASH_TEXT} : out of memory`)
    expect(log).toEqual(['terminated'])
  })
})
