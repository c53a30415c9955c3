// The diagram's links on a canvas of their own, painted again only when what they show changes:
// in the weights reading, each new parameter vector, while the image, the neurons and the labels
// over them change with every snapshot. Stroking a few thousand links is the costliest drawing of
// the page (tens of milliseconds on a software canvas), so while the engine runs, new vectors are
// painted at most once per LINK_REPAINT_MS: the weights move little between two copies, and the
// page keeps up with the snapshots. The signal reading follows every image, and any change of
// reading, focus or size is painted at once, as is the state the run stops on.
// With the background and the phase band the links make the diagram's backdrop, on a canvas
// under the one redrawn with every snapshot: a frame that changes none of them costs nothing here.
import type { Snapshot } from '@/core/types'
import type { DiagramLayout } from './diagramLayout'
import { sameEntries } from './keepIdentity'
import { bandKey, paintBackdrop, paintLinks, type DiagramInput } from './diagramPaint'

export const LINK_REPAINT_MS = 1000

/** What decides where and which links are drawn; a change is always painted at once. */
function shapeKey(input: DiagramInput, snapshot: Snapshot, width: number, height: number, ratio: number) {
  return [
    input.mode,
    input.focusLayer,
    input.focusNeuron,
    input.maxLinks,
    width,
    height,
    ratio,
    snapshot.sizes.join(','),
    snapshot.status === 'running',
  ]
}

/** The values the links show; in the signal reading each link is weighed by its input. */
function valueKey(input: DiagramInput, snapshot: Snapshot) {
  const key: unknown[] = [input.params]
  if (input.mode === 'delta') key.push(input.previous)
  if (input.mode === 'signal') key.push(snapshot.input, ...snapshot.layers.map((layer) => layer.a))
  return key
}

export interface LinkLayer {
  /**
   * Paints the diagram's backdrop on ctx (its own canvas, under the one that changes with every
   * snapshot, already scaled to CSS pixels): background, phase band and links, but only when
   * one of them changed. Returns whether it painted.
   */
  draw(
    ctx: CanvasRenderingContext2D,
    input: DiagramInput,
    snapshot: Snapshot | null,
    layout: DiagramLayout | null,
    size: { width: number; height: number; ratio: number },
  ): boolean
}

export function createLinkLayer(
  makeCanvas = () => document.createElement('canvas'),
  now = () => performance.now(),
): LinkLayer {
  let canvas: HTMLCanvasElement | null = null
  let paintedShape: unknown[] = []
  let paintedValues: unknown[] = []
  let paintedAt = -Infinity
  let backdropShown: unknown[] | null = null
  const due = (input: DiagramInput, snapshot: Snapshot, shape: unknown[], values: unknown[]) => {
    if (!sameEntries(paintedShape, shape)) return true
    if (sameEntries(paintedValues, values)) return false
    const throttled = snapshot.status === 'running' && input.mode !== 'signal'
    return !throttled || now() - paintedAt >= LINK_REPAINT_MS
  }
  /** Paints the links on the layer's own canvas when due; true when they changed. */
  const repaintLinks = (
    input: DiagramInput,
    snapshot: Snapshot,
    layout: DiagramLayout,
    { width, height, ratio }: { width: number; height: number; ratio: number },
  ) => {
    const shape = shapeKey(input, snapshot, width, height, ratio)
    const values = valueKey(input, snapshot)
    canvas ??= makeCanvas()
    if (!due(input, snapshot, shape, values)) return false
    canvas.width = Math.round(width * ratio)
    canvas.height = Math.round(height * ratio)
    const layer = canvas.getContext('2d')
    if (!layer) return false
    layer.setTransform(ratio, 0, 0, ratio, 0, 0)
    layer.clearRect(0, 0, width, height)
    paintLinks(layer, input, snapshot, layout)
    paintedShape = shape
    paintedValues = values
    paintedAt = now()
    return true
  }
  return {
    draw(ctx, input, snapshot, layout, size) {
      const linksChanged = snapshot && layout ? repaintLinks(input, snapshot, layout, size) : false
      const backdrop = [
        snapshot && layout ? bandKey(snapshot, layout.columns.length) : 'no network',
        size.width,
        size.height,
        size.ratio,
      ]
      if (!linksChanged && backdropShown && sameEntries(backdropShown, backdrop)) return false
      paintBackdrop(ctx, size.width, size.height, snapshot, layout)
      if (snapshot && layout && canvas) ctx.drawImage(canvas, 0, 0, size.width, size.height)
      backdropShown = backdrop
      return true
    },
  }
}
