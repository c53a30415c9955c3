import { describe, expect, it } from 'vitest'
import { diagramLayout, hitTargets, hitTest } from './diagramLayout'

describe('diagram layout', () => {
  it('places the image and the two columns of a 3-neuron network at xFirst and xLast', () => {
    const layout = diagramLayout(900, 560, [784, 3, 10])
    expect(layout).toMatchObject({ imgSize: 196, imgX: 12, imgY: 182, cell: 7 })
    const xFirst = 12 + 196 + 70
    expect(layout.columns.map((c) => c.x)).toEqual([xFirst, 900 - 150])
    const hidden = layout.columns[0]
    // 3 rows of step min(530 / 3, 34) = 34, radius capped at 12, centred on H / 2.
    expect(hidden).toMatchObject({ rows: 3, subColumns: 1, step: 34, radius: 12 })
    expect(hidden.neurons).toEqual([
      { x: xFirst, y: 246 },
      { x: xFirst, y: 280 },
      { x: xFirst, y: 314 },
    ])
  })

  it('centres a single weight layer between xFirst and xLast', () => {
    const layout = diagramLayout(900, 560, [784, 10])
    expect(layout.columns.map((c) => c.x)).toEqual([(278 + 750) / 2])
  })

  it('lays 512 neurons out as 8 sub-columns of 64, every neuron drawn', () => {
    const layout = diagramLayout(1000, 560, [784, 512, 512, 10])
    for (const column of layout.columns.slice(0, 2)) {
      expect(column).toMatchObject({ count: 512, rows: 64, subColumns: 8 })
      expect(column.neurons).toHaveLength(512)
      const xs = [...new Set(column.neurons.map((n) => n.x))]
      expect(xs).toHaveLength(8)
      // Sub-columns are symmetric around the column's x, g = max(2.6 r, 8) apart.
      const gap = Math.max(2.6 * column.radius, 8)
      expect(xs[0]).toBeCloseTo(column.x - 3.5 * gap)
      expect(xs[7]).toBeCloseTo(column.x + 3.5 * gap)
      // Neuron 64 starts sub-column 1 at the top row.
      expect(column.neurons[64].y).toBeCloseTo(column.neurons[0].y)
    }
    expect(hitTargets(layout)).toHaveLength(512 + 512 + 10)
  })

  it.each([
    // The standard network: 560 − 12 − 70 − 150 − 2 × 90 = 148 px left for the image.
    [560, 148],
    [520, 108],
  ])('shrinks the image at %i px so that the columns stay 90 px apart (image %i px)', (width, image) => {
    const layout = diagramLayout(width, 560, [784, 64, 32, 10])
    expect(layout.imgSize).toBe(image)
    const xs = layout.columns.map((c) => c.x)
    expect(xs[1] - xs[0]).toBeCloseTo(90)
    expect(xs[2] - xs[1]).toBeCloseTo(90)
    expect(xs[2]).toBe(width - 150)
  })

  it('keeps the image at 84 px at least, however narrow the canvas', () => {
    const layout = diagramLayout(400, 560, [784, 64, 32, 10])
    expect(layout.imgSize).toBe(84)
    expect(layout.columns[1].x - layout.columns[0].x).toBeLessThan(90)
  })

  it('centres a partly filled last sub-column vertically', () => {
    const column = diagramLayout(1000, 560, [784, 70, 10]).columns[0]
    expect(column.subColumns).toBe(2)
    // The 6 neurons of sub-column 1 are centred on H / 2 = 280.
    const last = column.neurons.slice(64)
    expect((last[0].y + last[5].y) / 2).toBeCloseTo(280)
  })
})

describe('clicks', () => {
  const layout = diagramLayout(900, 560, [784, 3, 10])
  const targets = hitTargets(layout)

  it('selects the nearer of two neurons that are both within reach', () => {
    // 64 rows: 8.3 px apart, reach max(r + 3, 6) + 3 ≈ 9.2 px, so both neighbours reach the gap.
    const dense = diagramLayout(900, 560, [784, 64, 10])
    const denseTargets = hitTargets(dense)
    const [a, b] = dense.columns[0].neurons
    const gap = b.y - a.y
    expect(Math.hypot(0, gap - 3)).toBeLessThan(denseTargets[1].radius + 3)
    expect(hitTest(denseTargets, a.x, a.y + 3)).toMatchObject({ layer: 0, neuron: 0 })
    expect(hitTest(denseTargets, a.x, a.y + gap - 3)).toMatchObject({ layer: 0, neuron: 1 })
    expect(hitTest(targets, layout.columns[1].neurons[4].x + 2, layout.columns[1].neurons[4].y)).toMatchObject({
      layer: 1,
      neuron: 4,
    })
  })

  it('selects the first in drawing order at equal distance', () => {
    const [a] = layout.columns[0].neurons
    const twins = [
      { layer: 0, neuron: 0, x: a.x - 5, y: a.y, radius: 6 },
      { layer: 0, neuron: 1, x: a.x + 5, y: a.y, radius: 6 },
    ]
    expect(hitTest(twins, a.x, a.y)).toMatchObject({ neuron: 0 })
  })

  it('selects nothing on the input image or far from every neuron', () => {
    expect(hitTest(targets, layout.imgX + 50, layout.imgY + 50)).toBeNull()
    expect(hitTest(targets, 600, 20)).toBeNull()
  })
})
