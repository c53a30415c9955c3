// The canvas of the diagram's foreground: what changes with every snapshot. Where the browser
// can paint off the page's thread and hand the result over as a bitmap, the engine's worker
// paints it as each snapshot leaves it (see snapshotRelay) and the page only shows the bitmap;
// otherwise the page paints it itself.
import { toRaw } from 'vue'
import { onPaintedAhead, paintAhead } from '@/core/store'
import type { Snapshot } from '@/core/types'
import type { ForegroundInput } from './diagramPaint'
import { paintForegroundBitmap, paintForegroundOn } from './foregroundBitmap'
import { paintKey, type ForegroundSettings } from './foregroundSettings'
import { sameEntries } from './keepIdentity'
import type { BackdropSize } from './linkLayer'
import { createPaintedAheadBitmaps } from './paintedAheadBitmaps'

export interface ForegroundCanvas {
  /** How the engine's worker paints ahead from now on; null while the diagram shows nothing. */
  configure(settings: ForegroundSettings | null): void
  show(snapshot: Snapshot | null, input: ForegroundInput, size: BackdropSize): void
  dispose(): void
}

function foregroundKey(snapshot: Snapshot | null, input: ForegroundInput, size: BackdropSize): unknown[] {
  return paintKey(snapshot && toRaw(snapshot), { input, size })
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
    typeof OffscreenCanvas === 'function' &&
    typeof OffscreenCanvas.prototype.transferToImageBitmap === 'function' &&
    new OffscreenCanvas(1, 1).getContext('2d') !== null
  )
}

function paintedByPage(el: HTMLCanvasElement): ForegroundCanvas {
  return {
    configure() {},
    show: (snapshot, input, size) => paintForegroundOn(el, snapshot, { input, size }),
    dispose() {},
  }
}

function paintedAhead(el: HTMLCanvasElement, shownBy: ImageBitmapRenderingContext): ForegroundCanvas {
  const bitmaps = createPaintedAheadBitmaps()
  const stopTaking = onPaintedAhead((snapshot, painted) => bitmaps.keep(snapshot, painted))
  const scratch = new OffscreenCanvas(1, 1)
  let painting = false
  return {
    configure(settings) {
      painting = settings !== null
      paintAhead(settings)
    },
    show(snapshot, input, size) {
      const bitmap =
        bitmaps.take(foregroundKey(snapshot, input, size)) ?? paintForegroundBitmap(scratch, snapshot, { input, size })
      const backingWidth = Math.round(size.width * size.ratio)
      const backingHeight = Math.round(size.height * size.ratio)
      if (el.width !== backingWidth) el.width = backingWidth
      if (el.height !== backingHeight) el.height = backingHeight
      shownBy.transferFromImageBitmap(bitmap)
    },
    dispose() {
      stopTaking()
      if (painting) paintAhead(null)
      bitmaps.dispose()
    },
  }
}

export function createForegroundCanvas(el: HTMLCanvasElement): ForegroundCanvas {
  // Once it shows bitmaps, the canvas has no 2D context: decided here, once.
  const shownBy = canPaintOffThread() && el.getContext('bitmaprenderer')
  return skippingRepeats(shownBy ? paintedAhead(el, shownBy) : paintedByPage(el))
}
