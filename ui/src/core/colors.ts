// Colour scales for every canvas. Colours are RGB triples (0–255, possibly fractional) taken
// from the theme; each scale runs from the background colour to its hue, on a square-root
// ramp so that a value at a quarter of the maximum already gets half the colour.

export type Rgb = readonly [number, number, number]

export const RGB = {
  bg: [11, 16, 32],
  positive: [56, 189, 248],
  negative: [249, 115, 22],
  active: [251, 191, 36],
  gradUp: [167, 139, 250],
  gradDown: [52, 211, 153],
  ok: [74, 222, 128],
  bad: [248, 113, 113],
  highlight: [250, 204, 21],
  neuronBase: [30, 41, 59],
  neutral: [100, 116, 139],
  muted: [148, 163, 184],
  text: [226, 232, 240],
  line: [38, 50, 79],
  white: [255, 255, 255],
} as const satisfies Record<string, Rgb>

/**
 * One colour per digit 0–9, wherever digits are drawn as separate series: ten hues far enough
 * apart to tell on the dark background, none of them the near-white of an overall line.
 */
export const DIGIT_COLOURS = [
  '#f87171',
  '#fb923c',
  '#facc15',
  '#a3e635',
  '#34d399',
  '#22d3ee',
  '#60a5fa',
  '#a78bfa',
  '#f472b6',
  '#d6a36b',
] as const

function clamp01(t: number): number {
  return t < 0 ? 0 : t > 1 ? 1 : t
}

export function mixColor(a: Rgb, b: Rgb, t: number): [number, number, number] {
  const k = clamp01(t)
  return [a[0] + (b[0] - a[0]) * k, a[1] + (b[1] - a[1]) * k, a[2] + (b[2] - a[2]) * k]
}

/** Channels are cut to whole numbers (fraction dropped); alpha is written as given. */
export function rgbaString(colour: Rgb, alpha = 1): string {
  return `rgba(${Math.trunc(colour[0])}, ${Math.trunc(colour[1])}, ${Math.trunc(colour[2])}, ${alpha})`
}

/** Ink scale for image values 0–1 (bytes divided by 255 beforehand). */
export function pixelColor(v: number): [number, number, number] {
  return mixColor(RGB.bg, RGB.white, v)
}

/** The ink colour of each byte value 0–255, channels rounded: one table for every image of bytes. */
export const INK_BYTES: readonly (readonly number[])[] = Array.from({ length: 256 }, (_, b) =>
  pixelColor(b / 255).map(Math.round),
)

/**
 * The same colours, opaque, as one 32-bit word per byte value with the channels in memory order:
 * an image of bytes is written a word per pixel through a Uint32Array over its RGBA bytes, where
 * copying three channels from a table of arrays cost a quarter of a millisecond per image.
 */
export const INK_WORDS: Uint32Array = (() => {
  const words = new Uint32Array(256)
  const bytes = new Uint8Array(words.buffer)
  INK_BYTES.forEach((colour, b) => bytes.set([...colour, 255], b * 4))
  return words
})()

/** Share of the maximum, 0 when there is no usable maximum (so an all-zero map stays background). */
function share(magnitude: number, max: number): number {
  return max > 0 ? Math.min(magnitude / max, 1) : 0
}

export function weightColor(v: number, max: number): [number, number, number] {
  return mixColor(RGB.bg, v >= 0 ? RGB.positive : RGB.negative, Math.sqrt(share(Math.abs(v), max)))
}

export function activationColor(v: number, max: number): [number, number, number] {
  return mixColor(RGB.bg, RGB.active, Math.sqrt(share(Math.max(v, 0), max)))
}

export function gradientColor(v: number, max: number): [number, number, number] {
  return mixColor(RGB.bg, v >= 0 ? RGB.gradUp : RGB.gradDown, Math.sqrt(share(Math.abs(v), max)))
}

export function maxAbs(values: ArrayLike<number>): number {
  let max = 0
  for (let i = 0; i < values.length; i++) {
    const a = Math.abs(values[i])
    if (a > max) max = a
  }
  return max
}
