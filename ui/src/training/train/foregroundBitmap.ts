// The diagram's foreground (the image's frame, the neurons, the output labels) painted into a
// bitmap, by the worker or, when its bitmap is not the one needed, by the page.
import { scaledContext } from './backdropPainter'
import { layoutOf, paintForeground } from './diagramPaint'
import { unpackForeground, type ForegroundRequest, type PackedForeground } from './foregroundMessages'

export function paintForegroundBitmap(
  canvas: OffscreenCanvas,
  request: Omit<ForegroundRequest, 'id' | 'snapshot'> & { snapshot: PackedForeground | null },
): ImageBitmap | null {
  const { input, width, height } = request
  const snapshot = request.snapshot && unpackForeground(request.snapshot)
  const ctx = scaledContext(canvas, request) as CanvasRenderingContext2D | null
  if (!ctx) return null
  ctx.clearRect(0, 0, width, height)
  const layout = layoutOf(snapshot, width, height)
  if (snapshot && layout) paintForeground(ctx, input, snapshot, layout, { width, height })
  return canvas.transferToImageBitmap()
}
