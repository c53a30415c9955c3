// The canvas of the diagram's foreground: what changes with every snapshot. Where the browser
// can paint in a worker and hand the result over as a bitmap, the worker paints it ahead (see
// foregroundPrefetch) and the page only shows the bitmap; otherwise the page paints it itself.
import { toRaw } from 'vue'
import { tapSnapshots } from '@/core/store'
import type { Snapshot } from '@/core/types'
import { scaledContext } from './backdropPainter'
import { foregroundPart, layoutOf, paintForeground, type ForegroundInput } from './diagramPaint'
import { paintForegroundBitmap } from './foregroundBitmap'
import { FOREGROUND_FIELDS, paintKey } from './foregroundMessages'
import { createForegroundPrefetch, type ForegroundPrefetch } from './foregroundPrefetch'
import { sameEntries } from './keepIdentity'
import type { BackdropSize } from './linkLayer'

export interface ForegroundCanvas {
  /** Paints ahead in a worker; null where the page paints every drawing itself. */
  prefetch: ForegroundPrefetch | null
  show(snapshot: Snapshot | null, input: ForegroundInput, size: BackdropSize): void
  dispose(): void
}

// A snapshot is known by its number where it has one, as the worker's bitmaps are.
function foregroundKey(snapshot: Snapshot | null, input: ForegroundInput, size: BackdropSize): unknown[] {
  return paintKey(snapshot && (snapshot.seq ?? toRaw(snapshot)), { input, size })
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

function paintedAhead(el: HTMLCanvasElement, worker: Worker, shownBy: ImageBitmapRenderingContext): ForegroundCanvas {
  const prefetch = createForegroundPrefetch(worker)
  const channel = new MessageChannel()
  worker.postMessage({ type: 'tap', port: channel.port2 }, [channel.port2])
  const untap = tapSnapshots(channel.port1, FOREGROUND_FIELDS)
  const scratch = new OffscreenCanvas(1, 1)
  return {
    prefetch,
    show(snapshot, input, size) {
      const bitmap =
        prefetch.take(foregroundKey(snapshot, input, size)) ??
        paintForegroundBitmap(scratch, snapshot && foregroundPart(toRaw(snapshot)), { input, size })
      const backingWidth = Math.round(size.width * size.ratio)
      const backingHeight = Math.round(size.height * size.ratio)
      if (el.width !== backingWidth) el.width = backingWidth
      if (el.height !== backingHeight) el.height = backingHeight
      shownBy.transferFromImageBitmap(bitmap)
    },
    dispose() {
      untap()
      prefetch.dispose()
    },
  }
}

function startPainter(): Worker | null {
  try {
    return new Worker(new URL('./foregroundPainter.worker.ts', import.meta.url), { type: 'module' })
  } catch {
    return null
  }
}

export function createForegroundCanvas(el: HTMLCanvasElement): ForegroundCanvas {
  const worker = canPaintOffThread() ? startPainter() : null
  // Once it shows bitmaps, the canvas has no 2D context: decided here, once.
  const shownBy = worker && el.getContext('bitmaprenderer')
  if (worker && shownBy) return skippingRepeats(paintedAhead(el, worker, shownBy))
  worker?.terminate()
  return skippingRepeats(paintedByPage(el))
}
