// Checks and decodes the MNIST files away from the page's thread: reading 55 MB of labels and
// images and copying them for the engine would otherwise hold the page for hundreds of
// milliseconds. Everything it hands back is moved, never copied.
import { answerDecodeRequest } from './mnistDecoderAnswer'
import type { MnistDecoderInbound } from './mnistDecoderMessages'

self.onmessage = (event: MessageEvent<MnistDecoderInbound>) => {
  const { reply, transfer } = answerDecodeRequest(event.data)
  self.postMessage(reply, { transfer })
}
// The page moves the files only once the worker's script is running: moved into a worker that
// failed to load, they would be lost.
self.postMessage({ type: 'ready' })
