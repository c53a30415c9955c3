// The diagram's foreground (the image's frame, the neurons, the output labels) painted into a
// bitmap, by the worker or, when its bitmap is not the one needed, by the page.
import { scaledContext } from './backdropPainter'
import { layoutOf, paintForeground, type ForegroundSnapshot } from './diagramPaint'
import type { PainterSettings } from './foregroundMessages'

export function paintForegroundBitmap(
  canvas: OffscreenCanvas,
  snapshot: ForegroundSnapshot | null,
  { input, size }: PainterSettings,
): ImageBitmap | null {
  const { width, height } = size
  const ctx = scaledContext(canvas, size) as CanvasRenderingContext2D | null
  if (!ctx) return null
  ctx.clearRect(0, 0, width, height)
  const layout = layoutOf(snapshot, width, height)
  if (snapshot && layout) paintForeground(ctx, input, snapshot, layout, size)
  return canvas.transferToImageBitmap()
}
