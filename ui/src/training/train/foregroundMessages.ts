// The messages between the diagram and the worker that paints its neurons and labels.
import type { ForegroundInput, ForegroundSnapshot } from './diagramPaint'

/**
 * A snapshot's foreground part with its numbers in one array: a message of a dozen small arrays
 * cost the page about twice as much to post as one holding them all.
 */
export interface PackedForeground extends Omit<ForegroundSnapshot, 'probabilities' | 'layers'> {
  numbers: Float32Array
  /** How many numbers the probabilities take (−1 when there are none), then each layer's a and dz. */
  lengths: number[]
}

export interface ForegroundRequest {
  id: number
  snapshot: PackedForeground
  input: ForegroundInput
  width: number
  height: number
  ratio: number
}

export interface ForegroundPainted {
  id: number
  /** Null where the worker has no 2D context to paint with. */
  bitmap: ImageBitmap | null
}

export function packForeground({ probabilities, layers, ...rest }: ForegroundSnapshot): PackedForeground {
  const parts = [probabilities ?? new Float32Array(0), ...layers.flatMap(({ a, dz }) => [a, dz])]
  const numbers = new Float32Array(parts.reduce((sum, part) => sum + part.length, 0))
  let at = 0
  for (const part of parts) {
    numbers.set(part, at)
    at += part.length
  }
  return {
    ...rest,
    numbers,
    lengths: [probabilities ? probabilities.length : -1, ...parts.slice(1).map((p) => p.length)],
  }
}

export function unpackForeground({ numbers, lengths, ...rest }: PackedForeground): ForegroundSnapshot {
  let at = 0
  const next = (length: number) => numbers.subarray(at, (at += Math.max(length, 0)))
  const probabilities = lengths[0] < 0 ? null : next(lengths[0])
  const layers: ForegroundSnapshot['layers'] = []
  for (let k = 1; k < lengths.length; k += 2) layers.push({ a: next(lengths[k]), dz: next(lengths[k + 1]) })
  return { ...rest, probabilities, layers }
}
