import { describe, expect, it } from 'vitest'
import {
  activationColor,
  gradientColor,
  INK_BYTES,
  INK_WORDS,
  maxAbs,
  mixColor,
  pixelColor,
  RGB,
  rgbaString,
  weightColor,
} from './colors'

const halfway = (to: readonly number[]) => RGB.bg.map((c, i) => c + (to[i] - c) / 2)

describe('colour scales', () => {
  it('leaves a weight at the background when the maximum is zero', () => {
    expect(weightColor(0, 0)).toEqual([...RGB.bg])
    expect(weightColor(5, 0)).toEqual([...RGB.bg])
  })

  it('moves a quarter of the maximum halfway towards the hue (square-root ramp)', () => {
    expect(weightColor(-1, 4)).toEqual(halfway(RGB.negative))
    expect(weightColor(1, 4)).toEqual(halfway(RGB.positive))
    expect(gradientColor(1, 4)).toEqual(halfway(RGB.gradUp))
    expect(gradientColor(-1, 4)).toEqual(halfway(RGB.gradDown))
    expect(activationColor(1, 4)).toEqual(halfway(RGB.active))
  })

  it('saturates beyond the maximum and ignores negative activations', () => {
    expect(weightColor(-9, 4)).toEqual([...RGB.negative])
    expect(activationColor(-3, 4)).toEqual([...RGB.bg])
  })

  it('clamps the ink scale and the mix factor', () => {
    expect(pixelColor(2)).toEqual([255, 255, 255])
    expect(pixelColor(-1)).toEqual([...RGB.bg])
    expect(mixColor([0, 0, 0], [100, 200, 50], 0.5)).toEqual([50, 100, 25])
    expect(mixColor([0, 0, 0], [100, 200, 50], 3)).toEqual([100, 200, 50])
  })

  it('writes rgba with channels cut to whole numbers', () => {
    expect(rgbaString([250.9, 0, 0], 0.5)).toBe('rgba(250, 0, 0, 0.5)')
    expect(rgbaString([1.2, 2.7, 3.99])).toBe('rgba(1, 2, 3, 1)')
  })

  it('finds the largest magnitude, 0 for an empty list', () => {
    expect(maxAbs([])).toBe(0)
    expect(maxAbs(Float32Array.from([0.5, -2, 1]))).toBe(2)
  })
})

describe('ink words', () => {
  it('hold each byte value’s ink, opaque, in the order an image’s RGBA bytes are read', () => {
    const bytes = new Uint8Array(INK_WORDS.buffer)
    const read = Array.from({ length: 256 }, (_, b) => Array.from(bytes.subarray(b * 4, b * 4 + 4)))
    expect(read).toEqual(INK_BYTES.map((colour) => [...colour, 255]))
  })
})
