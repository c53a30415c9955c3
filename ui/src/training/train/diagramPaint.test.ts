import { describe, expect, it } from 'vitest'
import { rgbaString, RGB } from '@/core/colors'
import type { Snapshot } from '@/core/types'
import { diagramLayout } from './diagramLayout'
import { inputImageCells, paintDiagram, type DiagramContext, type DiagramInput } from './diagramPaint'
import { makeSnapshot, paramLength } from '@/testing/testSnapshot'

interface Line {
  from: [number, number]
  to: [number, number]
  colour: string
  alpha: number
  width: number
}
interface Ring {
  x: number
  y: number
  radius: number
  colour: string
  width: number
}

/** A 2D context that records what was stroked and filled instead of drawing it. */
function recordingContext() {
  const lines: Line[] = []
  const rings: Ring[] = []
  const rects: { x: number; y: number; w: number; h: number; colour: string }[] = []
  const texts: { text: string; x: number; y: number }[] = []
  // A path may hold many segments (links of one style share a stroke) or one arc.
  let path: { segments: { from: [number, number]; to?: [number, number] }[]; arc?: [number, number, number] } = {
    segments: [],
  }
  let strokes = 0
  const ctx = {
    fillStyle: '' as string,
    strokeStyle: '' as string,
    globalAlpha: 1,
    lineWidth: 1,
    lineCap: 'butt',
    font: '',
    textAlign: 'left',
    fillRect(x: number, y: number, w: number, h: number) {
      rects.push({ x, y, w, h, colour: String(ctx.fillStyle) })
    },
    strokeRect() {},
    beginPath() {
      path = { segments: [] }
    },
    moveTo(x: number, y: number) {
      path.segments.push({ from: [x, y] })
    },
    lineTo(x: number, y: number) {
      path.segments[path.segments.length - 1].to = [x, y]
    },
    arc(x: number, y: number, r: number) {
      path.arc = [x, y, r]
    },
    fill() {},
    stroke() {
      strokes++
      for (const { from, to } of path.segments) {
        if (!to) continue
        lines.push({ from, to, colour: String(ctx.strokeStyle), alpha: ctx.globalAlpha, width: ctx.lineWidth })
      }
      if (path.arc) {
        const [x, y, radius] = path.arc
        rings.push({ x, y, radius, colour: String(ctx.strokeStyle), width: ctx.lineWidth })
      }
    },
    fillText(text: string, x: number, y: number) {
      texts.push({ text, x, y })
    },
    // 6 px per character, whatever the font.
    measureText: (text: string) => ({ width: 6 * text.length }),
  }
  return { ctx: ctx as unknown as DiagramContext, lines, rings, rects, texts, strokes: () => strokes }
}

/** Deterministic parameters in [-1, 1), with no zero among them. */
function params(sizes: number[], seed = 7): Float32Array {
  const out = new Float32Array(paramLength(sizes))
  let s = seed
  for (let i = 0; i < out.length; i++) {
    s = (s * 1103515245 + 12345) % 2147483648
    out[i] = (s / 2147483648) * 2 - 1 || 0.5
  }
  return out
}

const W = 900
const H = 560

function paint(snapshot: Snapshot | null, changes: Partial<DiagramInput> = {}) {
  const recording = recordingContext()
  const targets = paintDiagram(recording.ctx, W, H, {
    snapshot,
    params: null,
    previous: null,
    mode: 'weights',
    showErrors: true,
    focusLayer: 0,
    focusNeuron: 0,
    maxLinks: 2500,
    ...changes,
  })
  return { ...recording, targets }
}

const SMALL = [784, 3, 10]

describe('network diagram painting', () => {
  it('asks for a network when there is none', () => {
    const { texts, targets } = paint(null)
    expect(texts).toEqual([{ text: 'Créez un réseau pour le voir ici.', x: 20, y: H / 2 }])
    expect(targets).toEqual([])
  })

  it('draws no link in the delta reading before a second, different vector; neurons still drawn', () => {
    const snapshot = makeSnapshot({ sizes: SMALL })
    const current = params(SMALL)
    for (const previous of [null, current.slice()]) {
      const { lines, rings, targets } = paint(snapshot, { mode: 'delta', params: current, previous })
      expect(lines).toHaveLength(0)
      expect(rings.length).toBeGreaterThanOrEqual(13)
      expect(targets).toHaveLength(13)
    }
    // One raised weight of neuron 2 of the last layer (input 1): one blue link, at full strength.
    const previous = current.slice()
    const offset = 784 * 3 + 3 + 2 * 3 + 1
    previous[offset] -= 0.25
    const { lines } = paint(snapshot, { mode: 'delta', params: current, previous })
    expect(lines).toHaveLength(1)
    const layout = diagramLayout(W, H, SMALL)
    expect(lines[0]).toMatchObject({
      from: [layout.columns[0].neurons[1].x, layout.columns[0].neurons[1].y],
      to: [layout.columns[1].neurons[2].x, layout.columns[1].neurons[2].y],
      colour: rgbaString(RGB.positive),
    })
    expect(lines[0].alpha).toBeCloseTo(0.84)
  })

  it('writes each probability behind its bar, and ends "100,0 %" at the canvas edge rather than past it', () => {
    const probabilities = new Float32Array(10)
    probabilities[3] = 0.5
    probabilities[7] = 0.9996
    const { texts } = paint(makeSnapshot({ sizes: SMALL, probabilities }))
    const column = diagramLayout(W, H, SMALL).columns[1]
    const labelOf = (t: number) => texts.find((text) => text.y === column.neurons[t].y + 4)!
    // At x + r + 26 + bar width (70 × p).
    expect(labelOf(0)).toEqual({ text: '0,0 %', x: column.x + column.radius + 26, y: column.neurons[0].y + 4 })
    expect(labelOf(3)).toMatchObject({ text: '50,0 %', x: column.x + column.radius + 26 + 35 })
    // 7 characters of 6 px from x + 12 + 26 + 69.97 would end 0.03 px before the edge: 2 px before it instead.
    expect(labelOf(7)).toMatchObject({ text: '100,0 %', x: W - 2 - 42 })
  })

  it('never draws a first-layer signal link from a black pixel', () => {
    const input = new Float32Array(784)
    for (let i = 300; i < 320; i++) input[i] = 1
    const snapshot = makeSnapshot({ sizes: SMALL, input })
    const { lines } = paint(snapshot, { mode: 'signal', params: params(SMALL), focusLayer: -1 })
    const layout = diagramLayout(W, H, SMALL)
    const fromImage = lines.filter((l) => l.from[0] < layout.imgX + layout.imgSize)
    expect(fromImage.length).toBeGreaterThan(0)
    for (const line of fromImage) {
      const column = Math.floor((line.from[0] - layout.imgX) / layout.cell)
      const row = Math.floor((line.from[1] - layout.imgY) / layout.cell)
      expect(input[row * 28 + column]).toBe(1)
    }
  })

  it('draws every link of a focused first-layer neuron, with the stronger style', () => {
    const sizes = [784, 64, 10]
    const snapshot = makeSnapshot({ sizes })
    const layout = diagramLayout(W, H, sizes)
    const target = layout.columns[0].neurons[5]
    const endsAt = (lines: Line[]) => lines.filter((l) => l.to[0] === target.x && l.to[1] === target.y)
    const unfocused = endsAt(paint(snapshot, { params: params(sizes), focusLayer: 1, focusNeuron: 0 }).lines)
    expect(unfocused.length).toBeLessThan(100)
    const focused = endsAt(paint(snapshot, { params: params(sizes), focusLayer: 0, focusNeuron: 5 }).lines)
    expect(focused).toHaveLength(784)
    for (const line of focused) expect(line.alpha).toBeGreaterThanOrEqual(0.25)
    // Everything drawn stays near the first layer's budget of 625 (plus the focused neuron's own).
    const firstLayer = paint(snapshot, { params: params(sizes), focusLayer: 1 }).lines.filter(
      (l) => l.from[0] < layout.columns[0].x - 20,
    )
    expect(firstLayer.length).toBeGreaterThan(500)
    expect(firstLayer.length).toBeLessThan(760)
  })

  it('gives the input image as one RGBA cell per pixel, in the ink scale', () => {
    const input = new Float32Array(784)
    input[1] = 1
    input[2] = 0.5
    input[783] = 1.7
    const cells = inputImageCells(input)
    expect(cells).toHaveLength(784 * 4)
    const pixel = (i: number) => [...cells.slice(i * 4, i * 4 + 4)]
    // Background, white, byte 128 (133.48, 135.97, 143.94 rounded) and a value past 1 held at white.
    expect([pixel(0), pixel(1), pixel(2), pixel(783)]).toEqual([
      [11, 16, 32, 255],
      [255, 255, 255, 255],
      [133, 136, 144, 255],
      [255, 255, 255, 255],
    ])
    expect(pixel(0)).toEqual([...inputImageCells(null).slice(0, 4)])
  })

  it('bands the column the next step computes, but not while running', () => {
    const band = (rects: { colour: string; w: number }[]) => rects.filter((r) => r.w === 80)
    const layout = diagramLayout(W, H, SMALL)
    const backward = makeSnapshot({ sizes: SMALL, phase: { kind: 'backward', layer: 1 } })
    expect(band(paint(backward).rects)).toEqual([
      { x: layout.columns[1].x - 40, y: 6, w: 80, h: H - 12, colour: rgbaString(RGB.gradUp, 0.08) },
    ])
    const loss = makeSnapshot({ sizes: SMALL, phase: { kind: 'loss' } })
    expect(band(paint(loss).rects)[0]).toMatchObject({
      x: layout.columns[1].x - 40,
      colour: rgbaString(RGB.positive, 0.08),
    })
    expect(band(paint({ ...backward, status: 'running' }).rects)).toEqual([])
    expect(band(paint(makeSnapshot({ sizes: SMALL, phase: { kind: 'update' } })).rects)).toEqual([])
  })

  it('rings errors only where the backward pass has reached, and only when asked', () => {
    const snapshot = makeSnapshot({ sizes: SMALL, phase: { kind: 'backward', layer: 1 } })
    snapshot.layers[0].dz.set([0.5, -0.5, 0.1])
    snapshot.layers[1].dz.set([0.2, -0.4, 0, 0, 0, 0, 0, 0, 0, 0])
    const errorRings = (rings: Ring[]) =>
      rings.filter((r) => r.colour.startsWith('rgba(167') || r.colour.startsWith('rgba(52'))
    const shown = errorRings(paint(snapshot, { focusLayer: -1 }).rings)
    // Column 0 lies before the backward layer: its errors are not shown yet.
    expect(shown).toHaveLength(2)
    const r = diagramLayout(W, H, SMALL).columns[1].radius
    // dz 0.2 of a largest 0.4: grad-up at half strength; dz −0.4: grad-down at full strength.
    expect(shown[0]).toMatchObject({ radius: r + 2.5, colour: rgbaString(RGB.gradUp, 0.3 + 0.7 * 0.5), width: 2.5 })
    expect(shown[1]).toMatchObject({ colour: rgbaString(RGB.gradDown, 1), width: 4 })
    expect(errorRings(paint(snapshot, { focusLayer: -1, showErrors: false }).rings)).toEqual([])
  })
})
