// The diagram's links on a canvas of their own, painted again only when what they show changes.
// In the weights reading that is each new parameter vector (a few times a second), while the
// image, the neurons and the labels over them change with every snapshot.
import type { Snapshot } from '@/core/types'
import type { DiagramLayout } from './diagramLayout'
import { sameEntries } from './keepIdentity'
import { paintLinks, type DiagramInput } from './diagramPaint'

/** Everything the links depend on; two keys with the same entries give the same painting. */
export function linkLayerKey(input: DiagramInput, snapshot: Snapshot, width: number, height: number, ratio: number) {
  const key: unknown[] = [
    input.params,
    input.mode,
    input.focusLayer,
    input.focusNeuron,
    input.maxLinks,
    width,
    height,
    ratio,
    snapshot.sizes.join(','),
  ]
  if (input.mode === 'delta') key.push(input.previous)
  // The signal reading weighs each link by its input: the image, then each hidden layer's output.
  if (input.mode === 'signal') key.push(snapshot.input, ...snapshot.layers.map((layer) => layer.a))
  return key
}

export interface LinkLayer {
  /** Draws the links onto ctx (already scaled to CSS pixels), repainting them first if needed. */
  draw(
    ctx: CanvasRenderingContext2D,
    input: DiagramInput,
    snapshot: Snapshot,
    layout: DiagramLayout,
    size: { width: number; height: number; ratio: number },
  ): void
}

export function createLinkLayer(makeCanvas = () => document.createElement('canvas')): LinkLayer {
  let canvas: HTMLCanvasElement | null = null
  let painted: unknown[] = []
  return {
    draw(ctx, input, snapshot, layout, { width, height, ratio }) {
      const key = linkLayerKey(input, snapshot, width, height, ratio)
      canvas ??= makeCanvas()
      if (!sameEntries(painted, key)) {
        canvas.width = Math.round(width * ratio)
        canvas.height = Math.round(height * ratio)
        const layer = canvas.getContext('2d')
        if (!layer) return
        layer.setTransform(ratio, 0, 0, ratio, 0, 0)
        layer.clearRect(0, 0, width, height)
        paintLinks(layer, input, snapshot, layout)
        painted = key
      }
      ctx.drawImage(canvas, 0, 0, width, height)
    },
  }
}
