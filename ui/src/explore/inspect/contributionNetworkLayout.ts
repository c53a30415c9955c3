// Geometry and colours of the decision path: neuron positions, the links that carried signal
// for this image, neuron fills and outlines, and which neuron a click lands on. Everything is
// in CSS pixels; painting is a separate, dumb step.
import { activationColor, maxAbs, mixColor, RGB, rgbaString } from '@/core/colors'
import type { LayerParams } from '@/core/params'
import type { NeuronRef } from './inspectLogic'

export interface NetNode {
  layer: number
  neuron: number
  x: number
  y: number
  r: number
  fill: string
  outline: string
  outlineWidth: number
  /** Output neurons only: the digit and its probability text. */
  digit?: { text: string; dark: boolean; probability: string }
}

export interface NetLink {
  x1: number
  y1: number
  x2: number
  y2: number
  width: number
  colour: string
}

export interface NetTitle {
  x: number
  text: string
}

export interface NetLayout {
  nodes: NetNode[]
  links: NetLink[]
  titles: NetTitle[]
}

export interface NetInput {
  layers: readonly LayerParams[]
  activations: readonly ArrayLike<number>[]
  selected: NeuronRef | null
  prediction: number
  label: number | null
}

export function columnX(c: number, columns: number, width: number): number {
  return columns === 1 ? width / 2 : 70 + ((width - 140) * c) / (columns - 1)
}

function columnNodes(count: number, height: number): { y: number[]; r: number } {
  const pitch = (height - 50) / count
  const y = Array.from({ length: count }, (_, k) => 30 + pitch * (k + 0.5))
  return { y, r: Math.max(2.5, Math.min(13, 0.42 * pitch)) }
}

const LINK_POSITIVE = RGB.positive
const LINK_NEGATIVE = RGB.negative

export function layoutNetwork(input: NetInput, width: number, height: number): NetLayout {
  const { layers, activations, selected, prediction, label } = input
  const columns = activations.length
  const last = columns - 1
  const geometry = activations.map((a) => columnNodes(a.length, height))
  const xs = activations.map((_, c) => columnX(c, columns, width))
  const radius = (c: number) => (c === last ? Math.max(geometry[c].r, 11) : geometry[c].r)
  // A selection in layer 0 has no incoming drawn links, so it dims nothing.
  const focus = selected && selected.layer >= 1 ? selected : null

  const links: NetLink[] = []
  for (let c = 1; c < columns; c++) {
    const layer = layers[c]
    const source = activations[c - 1]
    const target = activations[c]
    if (!layer || layer.inSize !== source.length || layer.outSize !== target.length) continue
    const signal = new Float64Array(layer.outSize * layer.inSize)
    for (let j = 0; j < layer.outSize; j++) {
      for (let k = 0; k < layer.inSize; k++)
        signal[j * layer.inSize + k] = layer.weights[j * layer.inSize + k] * source[k]
    }
    const m = maxAbs(signal) || 1
    for (let j = 0; j < layer.outSize; j++) {
      for (let k = 0; k < layer.inSize; k++) {
        const s = signal[j * layer.inSize + k]
        const q = Math.abs(s) / m
        if (q < 0.03) continue
        const dimmed = focus !== null && !(focus.layer === c && focus.neuron === j)
        links.push({
          x1: xs[c - 1],
          y1: geometry[c - 1].y[k],
          x2: xs[c],
          y2: geometry[c].y[j],
          width: 0.4 + 5 * q,
          colour: rgbaString(s >= 0 ? LINK_POSITIVE : LINK_NEGATIVE, dimmed ? 0.05 + 0.15 * q : 0.15 + 0.75 * q),
        })
      }
    }
  }

  const nodes: NetNode[] = []
  activations.forEach((a, c) => {
    const scale = maxAbs(a) || 1
    for (let k = 0; k < a.length; k++) {
      const isOut = c === last
      const node: NetNode = {
        layer: c,
        neuron: k,
        x: xs[c],
        y: geometry[c].y[k],
        r: radius(c),
        fill: rgbaString(
          isOut ? mixColor(RGB.bg, RGB.active, Math.sqrt(Math.max(a[k], 0))) : activationColor(a[k], scale),
        ),
        outline: 'rgba(148, 163, 184, 0.45)',
        outlineWidth: 1,
      }
      if (isOut) {
        const p = a[k]
        node.digit = { text: String(k), dark: p > 0.5, probability: `${(p * 100).toFixed(1).replace('.', ',')} %` }
        if (label !== null && k === label) [node.outline, node.outlineWidth] = [rgbaString(RGB.ok), 2.5]
        else if (label !== null && k === prediction && prediction !== label)
          [node.outline, node.outlineWidth] = [rgbaString(RGB.bad), 2.5]
      }
      if (selected && selected.layer === c && selected.neuron === k)
        [node.outline, node.outlineWidth] = [rgbaString(RGB.highlight), 3]
      nodes.push(node)
    }
  })

  const titles = activations.map((a, c) => ({
    x: xs[c],
    text: c === last ? 'sortie' : `couche ${c + 1} (${a.length})`,
  }))
  return { nodes, links, titles }
}

/** The neuron under a click: the nearest centre (first on ties), if close enough to its circle. */
export function pickNode(nodes: readonly NetNode[], x: number, y: number): NetNode | null {
  let best: NetNode | null = null
  let bestDistance = Infinity
  for (const node of nodes) {
    const d = Math.hypot(node.x - x, node.y - y)
    if (d < bestDistance) {
      best = node
      bestDistance = d
    }
  }
  return best && bestDistance <= Math.max(best.r + 4, 8) ? best : null
}
