// The decoding worker's answer to one request, apart from the worker so that it can be tested.
import { buffersOf, datasetArrays, decodeMnist, filesOf, type MnistFiles } from './mnistDecode'
import type { MnistDecoderOutbound } from './mnistDecoderMessages'

export function answerDecodeRequest(files: MnistFiles): { reply: MnistDecoderOutbound; transfer: ArrayBuffer[] } {
  try {
    const decoded = decodeMnist(files)
    const { train, test, engineTrain, engineTest } = decoded
    // The page's datasets are views into the files it sent: giving the files back gives them.
    const transfer = buffersOf([...filesOf(files), ...datasetArrays(train, test, engineTrain, engineTest)])
    return { reply: { type: 'decoded', decoded }, transfer }
  } catch (error) {
    return { reply: { type: 'failed', message: error instanceof Error ? error.message : String(error) }, transfer: [] }
  }
}
