// Decodes the four MNIST files in a worker of their own, so that the page stays usable while
// tens of megabytes are checked and copied; in the page itself where no worker can be started.
import { buffersOf, decodeMnist, filesOf, type DecodedMnist, type MnistFiles } from './mnistDecode'
import { moduleWorker, runWorkerTask, type TaskWorker } from './workerTask'

export const DECODER_CRASH_TEXT = 'Le décodage de MNIST s’est interrompu'

const startDecoder = () =>
  moduleWorker(() => new Worker(new URL('./mnistDecoder.worker.ts', import.meta.url), { type: 'module' }))

export function decodeMnistOffThread(
  files: MnistFiles,
  start: () => TaskWorker | null = startDecoder,
): Promise<DecodedMnist> {
  return runWorkerTask(start(), {
    input: files,
    // Moved, not copied: copying 55 MB would cost the page what the worker is there to spare it.
    transfer: buffersOf(filesOf(files)),
    inPage: () => decodeMnist(files),
    crashText: DECODER_CRASH_TEXT,
  })
}
