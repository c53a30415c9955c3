// The diagram's foreground (the image's frame, the neurons, the output labels) painted into a
// bitmap: by the engine's worker as each snapshot leaves it, or by the page when the bitmap it
// received is not the one needed.
import type { PaintAhead } from '@/core/snapshotRelay'
import { scaledContext } from './backdropPainter'
import { layoutOf, paintForeground, type ForegroundSnapshot } from './diagramPaint'
import type { PainterSettings } from './foregroundSettings'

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

/** The engine's worker's painter: paints nothing where the worker has no offscreen canvas. */
export function createForegroundPaintAhead(): PaintAhead {
  const canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1) : null
  return (snapshot, settings) =>
    canvas && paintForegroundBitmap(canvas, snapshot as unknown as ForegroundSnapshot, settings as PainterSettings)
}
