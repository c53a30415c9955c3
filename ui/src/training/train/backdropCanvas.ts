// The canvas under the diagram, painted by a worker when the browser can hand a canvas over
// (OffscreenCanvas), by the page itself otherwise.
import { toRaw } from 'vue'
import type { Snapshot } from '@/core/types'
import { createBackdropPainter } from './backdropPainter'
import type { BackdropRequest, LinkPainterOutbound } from './linkPainterMessages'
import { createVectorPool } from './vectorPool'

export interface BackdropCanvas {
  paint(request: BackdropRequest): void
  /** The colour at a point in CSS pixels, once the paintings asked before it are done (tests). */
  pixel(x: number, y: number, ratio: number): Promise<number[]>
  dispose(): void
}

/**
 * What the backdrop is painted from: the shape, the phase, the image and the activations. The
 * rest (the parameter copy, the focus maps, the new history points) would be copied to the
 * worker for nothing, and the copy is made on the page's thread.
 */
export function backdropPart(snapshot: Snapshot): Snapshot {
  return {
    ...snapshot,
    params: null,
    focus: null,
    newHistory: [],
    tracked: [],
    epochs: [],
    lastUpdate: null,
    current: null,
    probabilities: null,
  }
}

function paintedByWorker(el: HTMLCanvasElement): BackdropCanvas {
  const worker = new Worker(new URL('./linkPainter.worker.ts', import.meta.url), { type: 'module' })
  const offscreen = el.transferControlToOffscreen()
  worker.postMessage({ type: 'canvas', canvas: offscreen }, [offscreen])
  let nextId = 1
  const waiting = new Map<number, (rgb: number[]) => void>()
  const vectors = createVectorPool()
  worker.onmessage = ({ data }: MessageEvent<LinkPainterOutbound>) => {
    if (data.type === 'vectors') return vectors.giveBack(data.vectors)
    waiting.get(data.id)?.(data.rgb)
    waiting.delete(data.id)
  }
  return {
    paint(request) {
      // The worker gets copies: plain objects and typed arrays, never the page's reactive proxies.
      const raw = toRaw(request.input)
      // The vectors only when links are painted, and the one before the last update only in the
      // variation reading, the one that draws it.
      const params = request.withLinks ? vectors.copy(raw.params) : null
      const previous = request.withLinks && raw.mode === 'delta' ? vectors.copy(raw.previous) : null
      const input = {
        ...raw,
        params,
        previous,
        snapshot: raw.snapshot && backdropPart(toRaw(raw.snapshot)),
      }
      const transfer = [params, previous].flatMap((vector) => (vector ? [vector.buffer] : []))
      worker.postMessage({ type: 'paint', request: { ...request, input } }, transfer)
    },
    pixel(x, y, ratio) {
      const id = nextId++
      worker.postMessage({ type: 'pixel', id, x, y, ratio })
      return new Promise((resolve) => waiting.set(id, resolve))
    },
    dispose: () => worker.terminate(),
  }
}

function paintedByPage(el: HTMLCanvasElement): BackdropCanvas {
  const paint = createBackdropPainter(el, document.createElement('canvas'))
  return {
    paint,
    async pixel(x, y, ratio) {
      const data = el.getContext('2d')?.getImageData(Math.round(x * ratio), Math.round(y * ratio), 1, 1).data
      return data ? Array.from(data.slice(0, 3)) : []
    },
    dispose() {},
  }
}

export function createBackdropCanvas(el: HTMLCanvasElement): BackdropCanvas {
  const canHandOver = typeof el.transferControlToOffscreen === 'function' && typeof Worker === 'function'
  const backdrop = canHandOver ? paintedByWorker(el) : paintedByPage(el)
  // Read by the end-to-end tests, which cannot reach a canvas handed to a worker.
  Object.assign(el, { readPixel: backdrop.pixel })
  return backdrop
}
