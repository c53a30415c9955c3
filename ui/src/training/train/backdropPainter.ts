// Paints the diagram's backdrop on a canvas, the page's own or one handed to a worker: the
// links on a canvas of their own, painted again only when a request brings new ones, then the
// background, the phase band and that layer of links.
import { layoutOf, paintBackdrop, paintLinks } from './diagramPaint'
import type { BackdropRequest } from './linkPainterMessages'

/** A canvas of the page or of a worker: what the painter needs of either. */
export interface CanvasLike {
  width: number
  height: number
  getContext(kind: '2d'): CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null
}

/** Sizes a canvas to width × height CSS pixels; its 2D context scaled to them. */
export function scaledContext(
  canvas: CanvasLike,
  { width, height, ratio }: { width: number; height: number; ratio: number },
) {
  const backingWidth = Math.round(width * ratio)
  const backingHeight = Math.round(height * ratio)
  if (canvas.width !== backingWidth) canvas.width = backingWidth
  if (canvas.height !== backingHeight) canvas.height = backingHeight
  const ctx = canvas.getContext('2d')
  ctx?.setTransform(ratio, 0, 0, ratio, 0, 0)
  return ctx
}

export function createBackdropPainter(target: CanvasLike, linkCanvas: CanvasLike): (request: BackdropRequest) => void {
  return (request) => {
    const { input, width, height } = request
    const snapshot = input.snapshot
    const layout = layoutOf(snapshot, width, height)
    if (request.withLinks && snapshot && layout) {
      const links = scaledContext(linkCanvas, request)
      if (links) {
        links.clearRect(0, 0, width, height)
        paintLinks(links as CanvasRenderingContext2D, input, snapshot, layout)
      }
    }
    const ctx = scaledContext(target, request)
    if (!ctx) return
    paintBackdrop(ctx as CanvasRenderingContext2D, width, height, snapshot, layout)
    if (snapshot && layout) ctx.drawImage(linkCanvas as CanvasImageSource, 0, 0, width, height)
  }
}
