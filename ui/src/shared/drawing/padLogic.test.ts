import { describe, expect, it } from 'vitest'
import { boxOutline, isClearKey, redChannel, strokeWidth, toDrawingPoint } from './padLogic'

describe('drawing pad decisions', () => {
  it('maps client positions on a stretched pad to drawing pixels', () => {
    const rect = { left: 100, top: 50, width: 420, height: 420 }
    expect(toDrawingPoint(100, 50, rect)).toEqual({ x: 0, y: 0 })
    expect(toDrawingPoint(310, 470, rect)).toEqual({ x: 140, y: 280 })
  })

  it.each([
    [0.5, 18], // a mouse while pressed
    [0, 18], // no pressure reported
    [1, 18 * 1.4],
    [0.25, 18 * 0.8],
  ])('pressure %s draws %s drawing pixels wide', (pressure, width) => {
    expect(strokeWidth(18, pressure)).toBeCloseTo(width, 10)
  })

  it('clears on Escape, Delete and Backspace only', () => {
    expect(['Escape', 'Delete', 'Backspace', 'Enter', 'x'].map(isClearKey)).toEqual([true, true, true, false, false])
  })

  it('outlines the box at twice its coordinates, its label kept inside the top edge', () => {
    expect(boxOutline({ x: 30, y: 40, width: 100, height: 120 })).toEqual({
      rect: { x: 60, y: 80, width: 200, height: 240 },
      label: '100 × 120 px',
      labelAt: { x: 60, y: 72 },
    })
    expect(boxOutline({ x: 0, y: 2, width: 5, height: 5 }).labelAt).toEqual({ x: 0, y: 18 })
  })

  it('reads the red channel of RGBA bytes as fractions', () => {
    expect(redChannel([255, 0, 0, 255, 51, 51, 51, 255], 2)).toEqual(Float32Array.from([1, 0.2]))
  })
})
