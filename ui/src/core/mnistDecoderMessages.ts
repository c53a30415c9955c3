// What the page and the MNIST decoding worker say to each other. Failures cross as their text:
// the page shows exactly the message the checks produced.
import type { DecodedMnist, MnistFiles } from './mnistDecode'

export type MnistDecoderInbound = MnistFiles

export type MnistDecoderOutbound =
  { type: 'ready' } | { type: 'decoded'; decoded: DecodedMnist } | { type: 'failed'; message: string }
