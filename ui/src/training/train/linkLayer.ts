// When the diagram's backdrop (background, phase band, links) must be painted again. The links
// change with what they show: in the weights reading, each new parameter vector, while the image,
// the neurons and the labels over them change with every snapshot. Stroking a few thousand links
// is the costliest drawing of the page (tens of milliseconds on a software canvas), so while the
// engine runs, new vectors are painted at most once per LINK_REPAINT_MS: the weights move little
// between two copies, and the page keeps up with the snapshots. The signal reading follows every
// image, and any change of reading, focus or size is painted at once, as is the state the run
// stops on. The backdrop sits on a canvas of its own under the one redrawn with every snapshot:
// a frame that changes none of it costs nothing.
import type { Snapshot } from '@/core/types'
import type { DiagramLayout } from './diagramLayout'
import { sameEntries } from './keepIdentity'
import { bandKey, type DiagramInput } from './diagramPaint'
import type { BackdropRequest } from './linkPainterMessages'

export const LINK_REPAINT_MS = 1000

export interface BackdropSize {
  width: number
  height: number
  ratio: number
}

/** What decides where and which links are drawn; a change is always painted at once. */
function shapeKey(input: DiagramInput, snapshot: Snapshot, { width, height, ratio }: BackdropSize) {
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
  /** The backdrop to paint for this drawing of the diagram, or null when the one shown stands. */
  next(input: DiagramInput, layout: DiagramLayout | null, size: BackdropSize): BackdropRequest | null
}

export function createLinkLayer(now = () => performance.now()): LinkLayer {
  let paintedShape: unknown[] = []
  let paintedValues: unknown[] = []
  let paintedAt = -Infinity
  let backdropShown: unknown[] | null = null
  const linksDue = (input: DiagramInput, snapshot: Snapshot, shape: unknown[], values: unknown[]) => {
    if (!sameEntries(paintedShape, shape)) return true
    if (sameEntries(paintedValues, values)) return false
    const throttled = snapshot.status === 'running' && input.mode !== 'signal'
    return !throttled || now() - paintedAt >= LINK_REPAINT_MS
  }
  return {
    next(input, layout, size) {
      const snapshot = input.snapshot
      let withLinks = false
      if (snapshot && layout) {
        const shape = shapeKey(input, snapshot, size)
        const values = valueKey(input, snapshot)
        if (linksDue(input, snapshot, shape, values)) {
          withLinks = true
          paintedShape = shape
          paintedValues = values
          paintedAt = now()
        }
      }
      const backdrop = [
        snapshot && layout ? bandKey(snapshot, layout.columns.length) : 'no network',
        size.width,
        size.height,
        size.ratio,
      ]
      if (!withLinks && backdropShown && sameEntries(backdropShown, backdrop)) return null
      backdropShown = backdrop
      return { input, ...size, withLinks }
    },
  }
}
