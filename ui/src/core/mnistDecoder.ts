// Decodes the MNIST files in a worker of its own when the page can start one, so that the page
// stays usable while tens of megabytes are checked and copied; in the page itself otherwise
// (unit tests, a worker that cannot load), with the same results and the same failure texts.
import { buffersOf, decodeMnist, filesOf, type DecodedMnist, type MnistFiles } from './mnistDecode'
import type { MnistDecoderOutbound } from './mnistDecoderMessages'

/** What the page needs of the decoding worker; tests hand in fakes with the same shape. */
export interface DecoderWorker {
  postMessage(message: unknown, options: { transfer: Transferable[] }): void
  onmessage: ((event: MessageEvent<MnistDecoderOutbound>) => void) | null
  onerror: ((event: ErrorEvent) => void) | null
  terminate(): void
}

export const DECODER_CRASH_TEXT = 'Le décodage de MNIST s’est interrompu'

function startDecoderWorker(): DecoderWorker | null {
  if (typeof Worker === 'undefined') return null
  try {
    return new Worker(new URL('./mnistDecoder.worker.ts', import.meta.url), { type: 'module' }) as DecoderWorker
  } catch {
    return null
  }
}

/** Resolves true once the worker's script runs, false when it could not be loaded. */
function workerStarted(worker: DecoderWorker): Promise<boolean> {
  return new Promise((resolve) => {
    worker.onmessage = (event) => resolve(event.data.type === 'ready')
    worker.onerror = (event) => {
      event.preventDefault()
      resolve(false)
    }
  })
}

function decodeInWorker(worker: DecoderWorker, files: MnistFiles): Promise<DecodedMnist> {
  return new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const reply = event.data
      if (reply.type === 'decoded') resolve(reply.decoded)
      else if (reply.type === 'failed') reject(new Error(reply.message))
    }
    worker.onerror = (event) => {
      event.preventDefault()
      reject(new Error(event.message ? `${DECODER_CRASH_TEXT} : ${event.message}` : DECODER_CRASH_TEXT))
    }
    // Moved, not copied: copying 55 MB would cost the page what the worker is there to spare it.
    worker.postMessage(files, { transfer: buffersOf(filesOf(files)) })
  })
}

export async function decodeMnistOffThread(
  files: MnistFiles,
  start: () => DecoderWorker | null = startDecoderWorker,
): Promise<DecodedMnist> {
  const worker = start()
  if (!worker) return decodeMnist(files)
  try {
    if (!(await workerStarted(worker))) return decodeMnist(files)
    return await decodeInWorker(worker, files)
  } finally {
    worker.terminate()
  }
}
