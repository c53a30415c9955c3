// The diagram's foreground (the image's frame, the neurons, the output labels) painted into a
// bitmap: by the engine's worker as each snapshot leaves it, or by the page when the bitmap it
// received is not the one needed.
import type { PaintAhead } from '@/core/snapshotRelay'
import { scaledContext, type CanvasLike } from './backdropPainter'
import { layoutOf, paintForeground, type ForegroundSnapshot } from './diagramPaint'
import type { ForegroundSettings } from './foregroundSettings'

/** Paints the foreground on the canvas; false where the canvas has no 2D context. */
export function paintForegroundOn(
  canvas: CanvasLike,
  snapshot: ForegroundSnapshot | null,
  { input, size }: ForegroundSettings,
): boolean {
  const ctx = scaledContext(canvas, size) as CanvasRenderingContext2D | null
  if (!ctx) return false
  ctx.clearRect(0, 0, size.width, size.height)
  const layout = layoutOf(snapshot, size.width, size.height)
  if (snapshot && layout) paintForeground(ctx, input, snapshot, layout, size)
  return true
}

export function paintForegroundBitmap(
  canvas: OffscreenCanvas,
  snapshot: ForegroundSnapshot | null,
  settings: ForegroundSettings,
): ImageBitmap | null {
  return paintForegroundOn(canvas, snapshot, settings) ? canvas.transferToImageBitmap() : null
}

/** What the engine's worker paints ahead: nothing where the worker has no offscreen canvas. */
export function createForegroundPaintAhead(): PaintAhead {
  const canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1) : null
  return (snapshot, settings) =>
    canvas && paintForegroundBitmap(canvas, snapshot as unknown as ForegroundSnapshot, settings as ForegroundSettings)
}
