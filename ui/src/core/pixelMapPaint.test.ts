import { describe, expect, it } from 'vitest'
import { RGB } from './colors'
import { backingSize, cellAt, displayHeight, enlargeCells, paintCells } from './pixelMapPaint'

describe('pixel map painting', () => {
  it.each([
    [147, 49, 16, 48],
    [294, 98, 8, 24],
    [140, 28, 28, 140],
  ])('size %i for %i × %i cells is %i px high', (size, w, h, expected) => {
    expect(displayHeight(size, w, h)).toBe(expected)
  })

  it('sizes the backing store by the device pixel ratio, 1 when none is reported', () => {
    expect(backingSize(147, 48, 2)).toEqual([294, 96])
    expect(backingSize(147, 48, undefined)).toEqual([147, 48])
    expect(backingSize(147, 48, 1.25)).toEqual([184, 60])
  })

  it('paints an all-zero weight map in the background colour', () => {
    const rgba = paintCells(new Float32Array(6), { width: 3, height: 2, mode: 'weight', bytes: false })
    for (let i = 0; i < 6; i++) expect(Array.from(rgba.subarray(i * 4, i * 4 + 4))).toEqual([...RGB.bg, 255])
  })

  it('scales by the largest magnitude unless a scale is given, and reads bytes as ink', () => {
    const weights = paintCells([-2, 0.5], { width: 2, height: 1, mode: 'weight', bytes: false })
    expect(Array.from(weights.subarray(0, 3))).toEqual([...RGB.negative])
    const fixed = paintCells([-2], { width: 1, height: 1, mode: 'weight', bytes: false, scale: 8 })
    expect(Array.from(fixed.subarray(0, 3))).toEqual(RGB.bg.map((c, i) => Math.round(c + (RGB.negative[i] - c) / 2)))
    const ink = paintCells([255, 0], { width: 2, height: 1, mode: 'ink', bytes: true })
    expect(Array.from(ink)).toEqual([255, 255, 255, 255, ...RGB.bg, 255])
  })

  it('colours every byte of an ink image as the fractional ink scale does', () => {
    const bytes = Array.from({ length: 256 }, (_, b) => b)
    const table = paintCells(bytes, { width: 256, height: 1, mode: 'ink', bytes: true })
    const scaled = paintCells(
      bytes.map((b) => b / 255),
      { width: 256, height: 1, mode: 'ink', bytes: false },
    )
    expect(Array.from(table)).toEqual(Array.from(scaled))
  })

  it('enlarges cells to the backing store, each device pixel taking the cell under its centre', () => {
    // Cells 1, 2 / 3, 4 (red channel only) on 5 × 3 device pixels.
    const cells = Uint8ClampedArray.from([1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255, 4, 0, 0, 255])
    const out = enlargeCells(cells, 2, 2, 5, 3)
    const red = Array.from({ length: 15 }, (_, i) => out[i * 4])
    expect(red).toEqual([1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 3, 3, 4, 4, 4])
    expect(out.length).toBe(5 * 3 * 4)
  })

  it('maps a click to its cell and ignores points outside the grid', () => {
    expect(cellAt(0, 0, 140, 140, 28, 28)).toBe(0)
    expect(cellAt(139.9, 139.9, 140, 140, 28, 28)).toBe(783)
    expect(cellAt(12, 5, 140, 140, 28, 28)).toBe(30) // column 2, row 1
    expect(cellAt(140, 10, 140, 140, 28, 28)).toBe(-1)
    expect(cellAt(-1, 10, 140, 140, 28, 28)).toBe(-1)
  })
})
