// Gzip decompression with the browser's own inflater, for the MNIST files of browser
// development mode: the files the development server serves and those the learner imports.
import type { Worked } from './workerTaskAnswer'

/** The content would pass the size allowed. */
export class ContentTooLarge extends Error {}

export async function gunzipInPage(compressed: Uint8Array, maxOutput = Infinity): Promise<Uint8Array> {
  const stream = new Blob([compressed as BlobPart]).stream().pipeThrough(new DecompressionStream('gzip'))
  if (maxOutput === Infinity) return new Uint8Array(await new Response(stream).arrayBuffer())
  const reader = stream.getReader()
  const pieces: Uint8Array[] = []
  let total = 0
  for (;;) {
    const { done, value } = await reader.read()
    if (done) break
    total += value.length
    if (total > maxOutput) {
      await reader.cancel()
      throw new ContentTooLarge(`plus de ${maxOutput} octets`)
    }
    pieces.push(value)
  }
  const content = new Uint8Array(total)
  let offset = 0
  for (const piece of pieces) {
    content.set(piece, offset)
    offset += piece.length
  }
  return content
}

/**
 * The content of a gzip file fetched from an address, or given; null when the address answers
 * with a failure or nothing at all.
 */
export async function inflateInPage(source: string | Uint8Array, fetchFile = fetch): Promise<Uint8Array | null> {
  if (typeof source !== 'string') return gunzipInPage(source)
  let response: Response
  try {
    response = await fetchFile(source)
  } catch {
    return null
  }
  if (!response.ok) return null
  const body = new Uint8Array(await response.arrayBuffer())
  return body.length === 0 ? null : gunzipInPage(body)
}

/** The inflating worker's side: the content goes back to the page moved, not copied. */
export async function inflateMoving(source: string | Uint8Array): Promise<Worked<Uint8Array | null>> {
  const content = await inflateInPage(source)
  return { result: content, transfer: content ? [content.buffer as ArrayBuffer] : [] }
}
