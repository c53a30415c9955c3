// The canvas of the diagram's foreground: what changes with every snapshot. Where the browser
// can paint in a worker and hand the result over as a bitmap, the worker paints it ahead (see
// foregroundPrefetch) and the page only shows the bitmap; otherwise the page paints it itself.
import { toRaw } from 'vue'
import type { Snapshot } from '@/core/types'
import { scaledContext } from './backdropPainter'
import { foregroundPart, layoutOf, paintForeground, type ForegroundInput } from './diagramPaint'
import { paintForegroundBitmap } from './foregroundBitmap'
import { packForeground } from './foregroundMessages'
import { createForegroundPrefetch, type ForegroundJob, type ForegroundPrefetch } from './foregroundPrefetch'
import { sameEntries } from './keepIdentity'
import type { BackdropSize } from './linkLayer'

export interface ForegroundCanvas {
  /** Paints ahead in a worker; null where the page paints every drawing itself. */
  prefetch: ForegroundPrefetch | null
  show(snapshot: Snapshot | null, input: ForegroundInput, size: BackdropSize): void
  dispose(): void
}

/** Everything the foreground's picture depends on: the same key, the same picture. */
function foregroundKey(snapshot: Snapshot | null, input: ForegroundInput, size: BackdropSize): unknown[] {
  const { showErrors, focusLayer, focusNeuron } = input
  return [snapshot && toRaw(snapshot), showErrors, focusLayer, focusNeuron, size.width, size.height, size.ratio]
}

/** The painting of a snapshot with these choices at this size; null when there is no network to paint. */
export function foregroundJob(snapshot: Snapshot, input: ForegroundInput, size: BackdropSize): ForegroundJob | null {
  if (!layoutOf(snapshot, size.width, size.height)) return null
  const { showErrors, focusLayer, focusNeuron } = input
  return {
    key: foregroundKey(snapshot, input, size),
    request: {
      snapshot: packForeground(foregroundPart(toRaw(snapshot))),
      input: { showErrors, focusLayer, focusNeuron },
      ...size,
    },
  }
}

/**
 * Leaves the canvas as it is when the picture would be the same: a click that changes only the
 * links (the reading, a repaint of the backdrop) then costs nothing here.
 */
function skippingRepeats(canvas: ForegroundCanvas): ForegroundCanvas {
  let shown: unknown[] | null = null
  return {
    ...canvas,
    show(snapshot, input, size) {
      const key = foregroundKey(snapshot, input, size)
      if (shown && sameEntries(shown, key)) return
      shown = key
      canvas.show(snapshot, input, size)
    },
  }
}

function canPaintOffThread(): boolean {
  return (
    typeof Worker === 'function' &&
    typeof OffscreenCanvas === 'function' &&
    typeof OffscreenCanvas.prototype.transferToImageBitmap === 'function' &&
    new OffscreenCanvas(1, 1).getContext('2d') !== null
  )
}

function paintedByPage(el: HTMLCanvasElement): ForegroundCanvas {
  return {
    prefetch: null,
    show(snapshot, input, size) {
      const ctx = scaledContext(el, size) as CanvasRenderingContext2D | null
      if (!ctx) return
      ctx.clearRect(0, 0, size.width, size.height)
      const layout = layoutOf(snapshot, size.width, size.height)
      if (snapshot && layout) paintForeground(ctx, input, snapshot, layout, size)
    },
    dispose() {},
  }
}

function paintedAhead(
  el: HTMLCanvasElement,
  worker: Worker,
  shownBy: ImageBitmapRenderingContext,
  jobFor: (snapshot: Snapshot) => ForegroundJob | null,
): ForegroundCanvas {
  const prefetch = createForegroundPrefetch(worker, jobFor)
  const scratch = new OffscreenCanvas(1, 1)
  const paintHere = (snapshot: Snapshot | null, input: ForegroundInput, size: BackdropSize) => {
    const job = snapshot && foregroundJob(snapshot, input, size)
    return paintForegroundBitmap(scratch, job?.request ?? { snapshot: null, input, ...size })
  }
  return {
    prefetch,
    show(snapshot, input, size) {
      // The worker's bitmap is taken by its key alone; the request is packed only to paint here.
      const bitmap = prefetch.take(foregroundKey(snapshot, input, size)) ?? paintHere(snapshot, input, size)
      const backingWidth = Math.round(size.width * size.ratio)
      const backingHeight = Math.round(size.height * size.ratio)
      if (el.width !== backingWidth) el.width = backingWidth
      if (el.height !== backingHeight) el.height = backingHeight
      shownBy.transferFromImageBitmap(bitmap)
    },
    dispose: () => prefetch.dispose(),
  }
}

function startPainter(): Worker | null {
  try {
    return new Worker(new URL('./foregroundPainter.worker.ts', import.meta.url), { type: 'module' })
  } catch {
    return null
  }
}

/** `jobFor` says what the worker should paint for a new snapshot, given the diagram's state then. */
export function createForegroundCanvas(
  el: HTMLCanvasElement,
  jobFor: (snapshot: Snapshot) => ForegroundJob | null,
): ForegroundCanvas {
  const worker = canPaintOffThread() ? startPainter() : null
  // Once it shows bitmaps, the canvas has no 2D context: decided here, once.
  const shownBy = worker && el.getContext('bitmaprenderer')
  if (worker && shownBy) return skippingRepeats(paintedAhead(el, worker, shownBy, jobFor))
  worker?.terminate()
  return skippingRepeats(paintedByPage(el))
}
