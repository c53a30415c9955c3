// Paints the network diagram's backdrop (background, phase band, links) on a canvas the page
// handed over, so that stroking thousands of links never holds the page's main thread: clicks
// and the figures of each snapshot are answered while the links are drawn.
import { createBackdropPainter } from './backdropPainter'
import type { DiagramInput } from './diagramPaint'
import type { LinkPainterInbound, LinkPainterOutbound } from './linkPainterMessages'

let canvas: OffscreenCanvas | null = null
let paint: ReturnType<typeof createBackdropPainter> | null = null

/** The colour at a point in CSS pixels, for the end-to-end tests that look for the phase band. */
function pixel(x: number, y: number, ratio: number): number[] {
  const ctx = canvas?.getContext('2d')
  if (!ctx) return []
  return Array.from(ctx.getImageData(Math.round(x * ratio), Math.round(y * ratio), 1, 1).data.slice(0, 3))
}

/** The page copies its next vectors into these buffers again instead of into fresh memory. */
function handBackVectors({ params, previous }: DiagramInput): void {
  const vectors = [params, previous].filter((vector) => vector !== null) as Float32Array<ArrayBuffer>[]
  if (vectors.length === 0) return
  const message: LinkPainterOutbound = { type: 'vectors', vectors }
  self.postMessage(
    message,
    vectors.map((vector) => vector.buffer),
  )
}

self.onmessage = (event: MessageEvent<LinkPainterInbound>) => {
  const message = event.data
  if (message.type === 'canvas') {
    canvas = message.canvas
    paint = createBackdropPainter(canvas, new OffscreenCanvas(1, 1))
  } else if (message.type === 'paint') {
    paint?.(message.request)
    handBackVectors(message.request.input)
  } else {
    const answer: LinkPainterOutbound = {
      type: 'pixel',
      id: message.id,
      rgb: pixel(message.x, message.y, message.ratio),
    }
    self.postMessage(answer)
  }
}
