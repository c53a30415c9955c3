import { describe, expect, it } from 'vitest'
import { centreOfMass, preprocessDrawing, resampleArea, roundHalfUp, toPixelBytes, type GreyImage } from './preprocess'

const SIZE = 280

function blankDrawing(): GreyImage {
  return { width: SIZE, height: SIZE, data: new Float32Array(SIZE * SIZE) }
}

function fillRect(drawing: GreyImage, x: number, y: number, w: number, h: number, v = 1): GreyImage {
  for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) drawing.data[j * SIZE + i] = v
  return drawing
}

/** Top-left corner and size of the nonzero cells of a 28 × 28 output. */
function placement(data: Float32Array): { x: number; y: number; width: number; height: number } {
  let left = 28,
    top = 28,
    right = -1,
    bottom = -1
  for (let y = 0; y < 28; y++)
    for (let x = 0; x < 28; x++)
      if (data[y * 28 + x] > 0) {
        left = Math.min(left, x)
        right = Math.max(right, x)
        top = Math.min(top, y)
        bottom = Math.max(bottom, y)
      }
  return { x: left, y: top, width: right - left + 1, height: bottom - top + 1 }
}

describe('preprocessDrawing', () => {
  it.each([
    // name, rectangle (x, y, w, h), scaled size, placement
    ['a tall 40 × 200 bar', [120, 40, 40, 200], [4, 20], [12, 4]],
    ['a wide 200 × 40 bar', [40, 120, 200, 40], [20, 4], [4, 12]],
    ['a 130 × 190 box (13.68 rounds to 14)', [70, 45, 130, 190], [14, 20], [7, 4]],
    ['ink over the whole pad', [0, 0, 280, 280], [20, 20], [4, 4]],
  ])('%s: box, scale and placement of a filled rectangle', (_name, [x, y, w, h], [a, b], [px, py]) => {
    const prep = preprocessDrawing(fillRect(blankDrawing(), x, y, w, h))!
    expect(prep.box).toEqual({ x, y, width: w, height: h })
    expect([prep.cropped.width, prep.cropped.height]).toEqual([w, h])
    expect([prep.scaled.width, prep.scaled.height]).toEqual([a, b])
    expect(Array.from(prep.scaled.data).every((v) => v === 1)).toBe(true)
    expect(placement(prep.output.data)).toEqual({ x: px, y: py, width: a, height: b })
    expect(prep.shift).toEqual({ x: 0, y: 0 })
    expect(prep.centerOfMass.x).toBeCloseTo(px + a / 2, 6)
    expect(prep.centerOfMass.y).toBeCloseTo(py + b / 2, 6)
  })

  it('the 40 × 200 bar’s centre of mass lands on (14, 14)', () => {
    const prep = preprocessDrawing(fillRect(blankDrawing(), 120, 40, 40, 200))!
    expect(prep.centerOfMass).toEqual({ x: 14, y: 14 })
  })

  it('blows a single lit pixel up to a 20 × 20 square of its value', () => {
    const prep = preprocessDrawing(fillRect(blankDrawing(), 200, 17, 1, 1, 0.6))!
    expect(prep.box).toEqual({ x: 200, y: 17, width: 1, height: 1 })
    expect([prep.scaled.width, prep.scaled.height]).toEqual([20, 20])
    expect(Array.from(prep.scaled.data).every((v) => Math.abs(v - 0.6) < 1e-6)).toBe(true)
    expect(placement(prep.output.data)).toEqual({ x: 4, y: 4, width: 20, height: 20 })
  })

  it('moves an L shape by its centre of mass and clamps it inside the field', () => {
    const drawing = blankDrawing()
    fillRect(drawing, 40, 40, 20, 200) // the upright bar
    fillRect(drawing, 40, 220, 200, 20) // the foot
    const prep = preprocessDrawing(drawing)!
    expect(prep.box).toEqual({ x: 40, y: 40, width: 200, height: 200 })
    expect([prep.scaled.width, prep.scaled.height]).toEqual([20, 20])
    // Wanted (4, −4) from the geometric placement (4, 4): (8, 0), inside the 8-pixel margin.
    expect(prep.shift).toEqual({ x: 4, y: -4 })
    expect(placement(prep.output.data)).toEqual({ x: 8, y: 0, width: 20, height: 20 })
    expect(prep.centerOfMass.x).toBeCloseTo(13.74, 2)
    expect(prep.centerOfMass.y).toBeCloseTo(14.26, 2)
  })

  it('reports the clamped move, not the wanted one, when the centre of mass sits at an edge', () => {
    // A thin bar with a heavy block at its far right: the mass asks for a move of −6, past the
    // 4-pixel margin.
    const drawing = blankDrawing()
    fillRect(drawing, 20, 100, 200, 2)
    fillRect(drawing, 200, 100, 20, 40)
    const prep = preprocessDrawing(drawing)!
    const box = placement(prep.output.data)
    expect(box.x).toBe(0)
    expect(prep.shift.x).toBe(-4)
  })

  // Two 10-pixel-wide bars at the ends of a 200-pixel-wide ink box, each one column once scaled:
  // column 0 (centre 0.5) holds 20 rows, column 19 (centre 19.5) holds `rightRows`. Geometric
  // placement puts the 20-column digit at x = 4, so the wanted move is 10 − mean column.
  it.each([
    // name, left rows, right rows, wanted move, move made
    ['a wanted +0.5 rounds up to 1', 20, 18, 0.5, 1],
    ['a wanted −0.5 rounds up to 0', 18, 20, -0.5, 0],
    ['a wanted +2.76 rounds to 3', 20, 11, 2.758, 3],
  ])('%s, within the margin', (_name, leftRows, rightRows, wanted, made) => {
    const drawing = blankDrawing()
    fillRect(drawing, 40, 40 + ((20 - leftRows) / 2) * 10, 10, leftRows * 10)
    fillRect(drawing, 230, 40 + Math.floor((20 - rightRows) / 2) * 10, 10, rightRows * 10)
    const prep = preprocessDrawing(drawing)!
    expect([prep.scaled.width, prep.scaled.height]).toEqual([20, 20])
    const meanColumn = (leftRows * 0.5 + rightRows * 19.5) / (leftRows + rightRows)
    expect(10 - meanColumn).toBeCloseTo(wanted, 3)
    expect(prep.shift.x).toBe(made)
    expect(placement(prep.output.data).x).toBe(4 + made)
  })

  it('treats red 12 as no ink and red 13 as ink', () => {
    expect(preprocessDrawing(fillRect(blankDrawing(), 10, 10, 50, 50, 12 / 255))).toBeNull()
    expect(preprocessDrawing(blankDrawing())).toBeNull()
    expect(preprocessDrawing(fillRect(blankDrawing(), 10, 10, 50, 50, 13 / 255))?.box).toEqual({
      x: 10,
      y: 10,
      width: 50,
      height: 50,
    })
  })

  it('gives the same output for the same strokes anywhere on the pad', () => {
    const stroke = (dx: number, dy: number) => {
      const drawing = blankDrawing()
      fillRect(drawing, 3 + dx, 5 + dy, 30, 90, 0.8)
      fillRect(drawing, 3 + dx, 80 + dy, 70, 15, 1)
      fillRect(drawing, 50 + dx, 20 + dy, 9, 9, 0.4)
      return preprocessDrawing(drawing)!
    }
    const corner = stroke(0, 0)
    const centre = stroke(97, 83)
    expect(centre.box).not.toEqual(corner.box)
    expect(Array.from(centre.output.data)).toEqual(Array.from(corner.output.data))
  })

  it('keeps every output value within [0, 1] with odd shrink ratios', () => {
    const drawing = blankDrawing()
    for (let i = 0; i < drawing.data.length; i += 7) drawing.data[i] = (i % 255) / 254
    const prep = preprocessDrawing(drawing)!
    expect(Math.max(...prep.output.data)).toBeLessThanOrEqual(1)
    expect(Math.min(...prep.output.data)).toBeGreaterThanOrEqual(0)
  })
})

describe('resampleArea', () => {
  it('averages covered areas with partial weights at the seams', () => {
    // 3 → 2 along a row: c = 1.5, so [0, 1.5) = a + b/2 and [1.5, 3) = b/2 + c, each / 1.5.
    const row = { width: 3, height: 1, data: Float32Array.from([0.9, 0.3, 0.6]) }
    const out = resampleArea(row, 2, 1)
    expect(out.data[0]).toBeCloseTo((0.9 + 0.15) / 1.5, 6)
    expect(out.data[1]).toBeCloseTo((0.15 + 0.6) / 1.5, 6)
    // 2 → 3 enlarging: the middle target pixel straddles both sources.
    const up = resampleArea({ width: 2, height: 1, data: Float32Array.from([0, 1]) }, 3, 1)
    expect(Array.from(up.data).map((v) => +v.toFixed(5))).toEqual([0, 0.5, 1])
  })
})

describe('centreOfMass', () => {
  it('uses pixel centres and falls back to the image centre without mass', () => {
    expect(centreOfMass({ width: 4, height: 2, data: Float32Array.from([0, 0, 0, 1, 0, 0, 0, 1]) })).toEqual({
      x: 3.5,
      y: 1,
    })
    expect(centreOfMass({ width: 5, height: 3, data: new Float32Array(15) })).toEqual({ x: 2.5, y: 1.5 })
  })
})

describe('rounding and bytes', () => {
  it('rounds halves upward, also below zero', () => {
    expect([7.5, -1.5, -0.5, 2.49].map(roundHalfUp)).toEqual([8, -1, 0, 2])
  })

  it('toPixelBytes clamps and rounds halves up', () => {
    expect(Array.from(toPixelBytes([0.5, 1.2, -0.1, 0, 1, Number.NaN]))).toEqual([128, 255, 0, 0, 255, 0])
  })
})
