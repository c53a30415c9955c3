// Paints the network diagram on a 2D context, in CSS pixels, from a snapshot and the parameter
// vectors: phase band, links, input image, neurons with their error rings, output labels.
// Returns the hit targets of the drawing for clicks.
import { INK_WORDS, maxAbs, mixColor, RGB, rgbaString, type Rgb } from '@/core/colors'
import { formatPercent } from '@/core/format'
import { layerName, splitLayers, type LayerParams } from '@/core/params'
import { IMAGE_PIXELS, type CurrentSample, type LayerValues, type Snapshot } from '@/core/types'
import { diagramLayout, hitTargets, type DiagramLayout, type HitTarget } from './diagramLayout'
import { layerBudget, linkThreshold, linkValues, type LinkReading } from './diagramLinks'

export type DiagramContext = Pick<
  CanvasRenderingContext2D,
  | 'fillStyle'
  | 'strokeStyle'
  | 'globalAlpha'
  | 'lineWidth'
  | 'lineCap'
  | 'font'
  | 'textAlign'
  | 'fillRect'
  | 'strokeRect'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'stroke'
  | 'arc'
  | 'fill'
  | 'fillText'
  | 'measureText'
>

export interface DiagramInput {
  snapshot: Snapshot | null
  params: Float32Array | null
  previous: Float32Array | null
  mode: LinkReading
  showErrors: boolean
  focusLayer: number
  focusNeuron: number
  maxLinks: number
}

/** The choices the neurons are painted with. */
export type ForegroundInput = Pick<DiagramInput, 'showErrors' | 'focusLayer' | 'focusNeuron'>

/** What the neurons and labels are painted from: a small part of a snapshot. */
export type ForegroundSnapshot = Pick<Snapshot, 'sizes' | 'phase' | 'status' | 'probabilities'> & {
  layers: Pick<LayerValues, 'a' | 'dz'>[]
  current: Pick<CurrentSample, 'label'> | null
}

const FONT = 'system-ui, sans-serif'
// Room kept between a percentage and the canvas's right edge.
const PERCENT_MARGIN = 2
const LABEL_GREY = '#94a3b8'
const FRAME_GREY: Rgb = RGB.muted

/** The input image's cells as RGBA bytes, one per pixel. */
export function inputImageCells(pixels: ArrayLike<number> | null): Uint8ClampedArray {
  const rgba = new Uint8ClampedArray(IMAGE_PIXELS * 4)
  const words = new Uint32Array(rgba.buffer)
  for (let i = 0; i < IMAGE_PIXELS; i++) {
    // Input values are bytes / 255: the same colours as the image's own map.
    words[i] = INK_WORDS[pixels ? Math.min(255, Math.max(0, Math.round(pixels[i] * 255))) : 0]
  }
  return rgba
}

/** The layers of a vector, or null when it does not fit the sizes (a vector of another network). */
function layersOf(vector: Float32Array | null, sizes: readonly number[]): LayerParams[] | null {
  if (!vector) return null
  try {
    return splitLayers(vector, sizes)
  } catch {
    return null
  }
}

function bandColumn(snapshot: ForegroundSnapshot, columns: number): number | null {
  const { kind, layer } = snapshot.phase
  if ((kind === 'forward' || kind === 'backward') && layer !== undefined) return layer
  if (kind === 'loss') return columns - 1
  return null
}

function paintPhaseBand(ctx: DiagramContext, snapshot: Snapshot, layout: DiagramLayout, height: number): void {
  const column = bandColumn(snapshot, layout.columns.length)
  if (column === null || snapshot.status === 'running') return
  const first = layout.columns[column]?.neurons[0]
  if (!first) return
  ctx.fillStyle = rgbaString(snapshot.phase.kind === 'backward' ? RGB.gradUp : RGB.positive, 0.08)
  ctx.fillRect(first.x - 40, 6, 80, height - 12)
}

/** Where a link of layer k starts: a pixel cell of the image for k = 0, a neuron otherwise. */
function inputEnd(layout: DiagramLayout, k: number, i: number): { x: number; y: number } {
  if (k === 0) {
    return {
      x: layout.imgX + ((i % 28) + 0.5) * layout.cell,
      y: layout.imgY + (Math.floor(i / 28) + 0.5) * layout.cell,
    }
  }
  return layout.columns[k - 1].neurons[i]
}

function layerInputs(snapshot: Snapshot, k: number): ArrayLike<number> | null {
  return k === 0 ? snapshot.input : (snapshot.layers[k - 1]?.a ?? null)
}

let scratch = new Float32Array(0)

export function paintLinks(ctx: DiagramContext, input: DiagramInput, snapshot: Snapshot, layout: DiagramLayout): void {
  const layers = layersOf(input.params, snapshot.sizes)
  if (!layers) return
  const before = input.mode === 'delta' ? layersOf(input.previous, snapshot.sizes) : null
  ctx.lineCap = 'round'
  layers.forEach((layer, k) => {
    if (scratch.length < layer.weights.length) scratch = new Float32Array(layer.weights.length)
    const values = linkValues(
      input.mode,
      layer.weights,
      layer.inSize,
      before ? before[k].weights : null,
      layerInputs(snapshot, k),
      scratch.subarray(0, layer.weights.length),
    )
    const max = maxAbs(values)
    if (max === 0) return
    const threshold = linkThreshold(values, layerBudget(k, input.maxLinks))
    const focused = k === input.focusLayer ? input.focusNeuron : -1
    const column = layout.columns[k]
    // One pass per sign keeps the stroke colour constant through each pass. Each link is its own
    // stroke: one path of many crossing links costs the rasteriser far more than separate lines.
    for (const positive of [true, false]) {
      ctx.strokeStyle = rgbaString(positive ? RGB.positive : RGB.negative)
      for (let j = 0; j < layer.outSize; j++) {
        const isFocused = j === focused
        const to = column.neurons[j]
        const row = j * layer.inSize
        for (let i = 0; i < layer.inSize; i++) {
          const v = values[row + i]
          if (v === 0 || v >= 0 !== positive) continue
          const magnitude = Math.abs(v)
          if (magnitude < threshold && !isFocused) continue
          const s = magnitude / max
          ctx.globalAlpha = isFocused ? 0.25 + 0.75 * s : 0.04 + 0.8 * s ** 1.5
          ctx.lineWidth = isFocused ? 0.6 + 3.5 * s : 0.3 + 3.2 * s
          const from = inputEnd(layout, k, i)
          ctx.beginPath()
          ctx.moveTo(from.x, from.y)
          ctx.lineTo(to.x, to.y)
          ctx.stroke()
        }
      }
    }
    ctx.globalAlpha = 1
  })
}

/** The frame and caption of the input image; its pixels lie on a canvas of their own. */
function paintInputFrame(ctx: DiagramContext, layout: DiagramLayout): void {
  const { imgX, imgY, imgSize } = layout
  ctx.strokeStyle = rgbaString(FRAME_GREY, 0.4)
  ctx.lineWidth = 1
  ctx.strokeRect(imgX - 0.5, imgY - 0.5, imgSize + 1, imgSize + 1)
  ctx.fillStyle = LABEL_GREY
  ctx.font = `12px ${FONT}`
  ctx.textAlign = 'center'
  ctx.fillText('entrée : 784 pixels', imgX + imgSize / 2, imgY + imgSize + 18)
}

function ring(ctx: DiagramContext, x: number, y: number, radius: number, colour: string, width: number): void {
  ctx.strokeStyle = colour
  ctx.lineWidth = width
  ctx.beginPath()
  ctx.arc(x, y, radius, 0, Math.PI * 2)
  ctx.stroke()
}

function paintNeurons(
  ctx: DiagramContext,
  input: ForegroundInput,
  snapshot: ForegroundSnapshot,
  layout: DiagramLayout,
  height: number,
): void {
  const last = layout.columns.length - 1
  const { kind, layer: phaseLayer = 0 } = snapshot.phase
  layout.columns.forEach((column, k) => {
    const values = snapshot.layers[k]
    const showActivations = kind !== 'forward' || k < phaseLayer
    const showErrors =
      (kind === 'backward' && k >= phaseLayer) || kind === 'select' || kind === 'update' || kind === 'done'
    const activations = showActivations && values ? values.a : null
    const errors = showErrors && values ? values.dz : null
    const maxA = activations ? Math.max(maxAbs(activations), 1e-6) : 1
    const maxE = errors ? Math.max(maxAbs(errors), 1e-9) : 1
    const r = column.radius
    column.neurons.forEach((place, i) => {
      const a = activations ? activations[i] : 0
      const u = k === last ? a : Math.min(Math.max(a, 0) / maxA, 1)
      ctx.fillStyle = rgbaString(mixColor(RGB.neuronBase, RGB.active, Math.sqrt(Math.max(u, 0))))
      ctx.beginPath()
      ctx.arc(place.x, place.y, r, 0, Math.PI * 2)
      ctx.fill()
      const dz = errors ? errors[i] : 0
      if (input.showErrors && errors && dz !== 0) {
        const t = Math.min(Math.abs(dz) / maxE, 1)
        ring(ctx, place.x, place.y, r + 2.5, rgbaString(dz >= 0 ? RGB.gradUp : RGB.gradDown, 0.3 + 0.7 * t), 1 + 3 * t)
      } else {
        ring(ctx, place.x, place.y, r, rgbaString(RGB.muted, 0.35), 1)
      }
      if (k === input.focusLayer && i === input.focusNeuron) ring(ctx, place.x, place.y, r + 5, '#facc15', 2)
    })
    const first = column.neurons[0]
    ctx.fillStyle = LABEL_GREY
    ctx.font = `12px ${FONT}`
    ctx.textAlign = 'center'
    ctx.fillText(layerName(k, layout.columns.length), first.x, 14)
    ctx.fillText(`${column.count} neurones`, first.x, height - 6)
  })
}

/** Index of the largest probability, the first one on ties; -1 without probabilities. */
export function topClass(probabilities: ArrayLike<number> | null): number {
  if (!probabilities || probabilities.length === 0) return -1
  let best = 0
  for (let t = 1; t < probabilities.length; t++) if (probabilities[t] > probabilities[best]) best = t
  return best
}

function paintOutputLabels(
  ctx: DiagramContext,
  snapshot: ForegroundSnapshot,
  layout: DiagramLayout,
  width: number,
): void {
  const column = layout.columns[layout.columns.length - 1]
  const probabilities = snapshot.probabilities
  const top = topClass(probabilities)
  const label = snapshot.current?.label ?? -1
  const r = column.radius
  ctx.textAlign = 'left'
  // Grouped by font: setting a canvas font costs more than the text drawn with it.
  ctx.font = `14px ${FONT}`
  column.neurons.forEach((place, t) => {
    if (t === top) return
    ctx.fillStyle = t === label ? rgbaString(RGB.ok) : '#e2e8f0'
    ctx.fillText(String(t), place.x + r + 8, place.y + 5)
  })
  const topPlace = column.neurons[top]
  if (topPlace) {
    ctx.font = `bold 14px ${FONT}`
    ctx.fillStyle = top === label ? rgbaString(RGB.ok) : '#e2e8f0'
    ctx.fillText(String(top), topPlace.x + r + 8, topPlace.y + 5)
  }
  if (!probabilities) return
  const barWidth = (t: number) => 70 * (probabilities[t] ?? 0)
  column.neurons.forEach((place, t) => {
    ctx.fillStyle = rgbaString(t === top ? RGB.active : RGB.neutral, 0.9)
    ctx.fillRect(place.x + r + 22, place.y - 4, barWidth(t), 8)
  })
  ctx.font = `11px ${FONT}`
  ctx.fillStyle = LABEL_GREY
  column.neurons.forEach((place, t) => {
    const text = formatPercent(probabilities[t] ?? 0, 1)
    const x = place.x + r + 26 + barWidth(t)
    // Behind a full bar, "100,0 %" would run a few pixels past the canvas: it then ends at its edge.
    ctx.fillText(text, Math.min(x, width - PERCENT_MARGIN - ctx.measureText(text).width), place.y + 4)
  })
}

/** The phase band's place and colour: the backdrop is painted again when it changes. */
export function bandKey(snapshot: Snapshot, columns: number): string {
  if (snapshot.status === 'running') return 'none while running'
  return `${bandColumn(snapshot, columns)}:${snapshot.phase.kind}`
}

/** What lies under the links: the background, and the phase band or the request for a network. */
export function paintBackdrop(
  ctx: DiagramContext,
  width: number,
  height: number,
  snapshot: Snapshot | null,
  layout: DiagramLayout | null,
): void {
  ctx.globalAlpha = 1
  ctx.fillStyle = rgbaString(RGB.bg)
  ctx.fillRect(0, 0, width, height)
  if (snapshot && layout) {
    paintPhaseBand(ctx, snapshot, layout, height)
    return
  }
  ctx.fillStyle = LABEL_GREY
  ctx.font = `14px ${FONT}`
  ctx.textAlign = 'left'
  ctx.fillText('Créez un réseau pour le voir ici.', 20, height / 2)
}

/** The layout of a snapshot's network, or null when there is no network to draw. */
export function layoutOf(
  snapshot: Pick<Snapshot, 'sizes'> | null,
  width: number,
  height: number,
): DiagramLayout | null {
  return snapshot && snapshot.sizes.length >= 2 ? diagramLayout(width, height, snapshot.sizes) : null
}

/** What changes with every snapshot, over the links: the image's frame, the neurons, the output labels. */
export function paintForeground(
  ctx: DiagramContext,
  input: ForegroundInput,
  snapshot: ForegroundSnapshot,
  layout: DiagramLayout,
  { width, height }: { width: number; height: number },
): HitTarget[] {
  ctx.globalAlpha = 1
  paintInputFrame(ctx, layout)
  paintNeurons(ctx, input, snapshot, layout, height)
  paintOutputLabels(ctx, snapshot, layout, width)
  return hitTargets(layout)
}

/** The whole diagram on one context, in painting order, but for the input image's pixels. */
export function paintDiagram(ctx: DiagramContext, width: number, height: number, input: DiagramInput): HitTarget[] {
  const snapshot = input.snapshot
  const layout = layoutOf(snapshot, width, height)
  paintBackdrop(ctx, width, height, snapshot, layout)
  if (!snapshot || !layout) return []
  paintLinks(ctx, input, snapshot, layout)
  return paintForeground(ctx, input, snapshot, layout, { width, height })
}
