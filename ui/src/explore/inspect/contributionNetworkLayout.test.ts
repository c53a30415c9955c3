import { describe, expect, it } from 'vitest'
import { splitLayers } from '@/core/params'
import { columnX, layoutNetwork, pickNode } from './contributionNetworkLayout'

// 4 → 3 → 2 → 2: every weight 1, so a link's signal is its source activation.
function ones(sizes: number[]): Float32Array {
  let n = 0
  for (let k = 0; k + 1 < sizes.length; k++) n += sizes[k] * sizes[k + 1] + sizes[k + 1]
  return new Float32Array(n).fill(1)
}
const SIZES = [4, 3, 2, 2]
const layers = splitLayers(ones(SIZES), SIZES)
const activations = [Float32Array.from([1, 0.5, 0.01]), Float32Array.from([2, 1]), Float32Array.from([0.8, 0.2])]
const base = { layers, activations, selected: null, prediction: 0, label: 1 as number | null }

describe('decision path layout', () => {
  it('places columns and neurons, bigger output circles and layer titles', () => {
    expect(columnX(0, 1, 600)).toBe(300)
    expect(columnX(2, 3, 600)).toBe(530)
    const plan = layoutNetwork(base, 600, 420)
    const first = plan.nodes.filter((n) => n.layer === 0)
    expect(first.map((n) => n.y)).toEqual([30 + 370 / 6, 30 + 370 / 2, 30 + (370 * 5) / 6])
    expect(first[0].r).toBe(13)
    expect(plan.nodes.find((n) => n.layer === 2)!.r).toBe(13)
    expect(plan.titles.map((t) => t.text)).toEqual(['couche 1 (3)', 'couche 2 (2)', 'sortie'])
  })

  it('skips links under 3 % of the layer’s strongest signal and sizes the rest by it', () => {
    const plan = layoutNetwork(base, 600, 420)
    // Layer 1: sources 1, 0.5, 0.01 → the 0.01 links (q = 0.01) are dropped: 2 × 2 drawn.
    // Layer 2: sources 2, 1 → all 4 drawn.
    expect(plan.links).toHaveLength(8)
    const widths = plan.links.slice(0, 2).map((l) => l.width)
    expect(widths).toEqual([5.4, 0.4 + 2.5])
    expect(plan.links[0].colour).toBe('rgba(56, 189, 248, 0.9)')
  })

  it('dims every link not ending at a selected deeper neuron, and nothing for a first-layer one', () => {
    const plain = layoutNetwork(base, 600, 420)
    const out = layoutNetwork({ ...base, selected: { layer: 2, neuron: 1 } }, 600, 420)
    const targetY = out.nodes.find((n) => n.layer === 2 && n.neuron === 1)!.y
    const alpha = (colour: string) => Number(colour.slice(colour.lastIndexOf(',') + 1, -1))
    out.links.forEach((link, i) => {
      const endsAtTarget = link.x2 === 530 && link.y2 === targetY
      if (endsAtTarget) expect(link.colour).toBe(plain.links[i].colour)
      else expect(alpha(link.colour)).toBeCloseTo(0.05 + 0.15 * ((alpha(plain.links[i].colour) - 0.15) / 0.75), 10)
    })
    expect(out.links.filter((l) => l.x2 === 530 && l.y2 === targetY)).toHaveLength(2)
    const first = layoutNetwork({ ...base, selected: { layer: 0, neuron: 1 } }, 600, 420)
    expect(first.links.map((l) => l.colour)).toEqual(layoutNetwork(base, 600, 420).links.map((l) => l.colour))
  })

  it('outlines label, wrong prediction and selection (the selection wins) and writes probabilities', () => {
    const plan = layoutNetwork({ ...base, selected: { layer: 1, neuron: 0 } }, 600, 420)
    const out = plan.nodes.filter((n) => n.layer === 2)
    expect(out[1]).toMatchObject({ outline: 'rgba(74, 222, 128, 1)', outlineWidth: 2.5 })
    expect(out[0]).toMatchObject({ outline: 'rgba(248, 113, 113, 1)', outlineWidth: 2.5 })
    expect(out[0].digit).toEqual({ text: '0', dark: true, probability: '80,0 %' })
    expect(out[1].digit!.dark).toBe(false)
    expect(plan.nodes.find((n) => n.layer === 1 && n.neuron === 0)).toMatchObject({
      outline: 'rgba(250, 204, 21, 1)',
      outlineWidth: 3,
    })
    const right = layoutNetwork({ ...base, label: 0 }, 600, 420).nodes.filter((n) => n.layer === 2)
    expect(right.map((n) => n.outlineWidth)).toEqual([2.5, 1])
  })

  it('draws a network without hidden layers as one centred column and no links', () => {
    const single = splitLayers(ones([4, 2]), [4, 2])
    const plan = layoutNetwork({ ...base, layers: single, activations: [Float32Array.from([0.3, 0.7])] }, 600, 420)
    expect(plan.links).toEqual([])
    expect(plan.nodes.every((n) => n.x === 300)).toBe(true)
  })

  it('picks the nearest neuron within its radius plus 4 px, else nothing', () => {
    const plan = layoutNetwork(base, 600, 420)
    const target = plan.nodes.find((n) => n.layer === 1 && n.neuron === 1)!
    expect(pickNode(plan.nodes, target.x + target.r + 3, target.y)).toBe(target)
    expect(pickNode(plan.nodes, target.x + target.r + 5, target.y)).toBeNull()
  })
})
