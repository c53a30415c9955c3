// The drawing decisions of PixelMap, apart from the canvas: sizes, one colour per value and
// which cell a click falls in. One image pixel per value; the canvas scales it up, so a
// 392-px map of 784 values costs 784 colour computations.
import { activationColor, gradientColor, INK_WORDS, maxAbs, pixelColor, weightColor } from './colors'

export type PixelMapMode = 'ink' | 'weight' | 'gradient' | 'activation'

const KIND_NAMES: Record<PixelMapMode, string> = {
  ink: 'Image',
  weight: 'Carte de poids',
  gradient: 'Carte de gradients',
  activation: 'Carte d’activations',
}

/** "Image de 28 × 28", "Carte de poids de 8 × 8": the name of a map nobody described further. */
export function defaultMapLabel(mode: PixelMapMode, width: number, height: number): string {
  return `${KIND_NAMES[mode]} de ${width} × ${height}`
}

export function displayHeight(size: number, width: number, height: number): number {
  return Math.round((size * height) / width)
}

/** Backing-store size: CSS size × device pixel ratio (1 when the display reports none), rounded. */
export function backingSize(cssWidth: number, cssHeight: number, ratio: number | undefined): [number, number] {
  const r = ratio && ratio > 0 ? ratio : 1
  return [Math.round(cssWidth * r), Math.round(cssHeight * r)]
}

export interface PaintOptions {
  width: number
  height: number
  mode: PixelMapMode
  bytes: boolean
  scale?: number
}

/** RGBA bytes for a width × height image, fully opaque, channels rounded. */
export function paintCells(data: ArrayLike<number>, options: PaintOptions): Uint8ClampedArray {
  const { width, height, mode, bytes } = options
  const s = options.scale ?? maxAbs(data)
  const rgba = new Uint8ClampedArray(width * height * 4)
  const words = new Uint32Array(rgba.buffer)
  const count = Math.min(data.length, width * height)
  for (let i = 0; i < width * height; i++) {
    const v = i < count ? data[i] : 0
    if (mode === 'ink' && bytes && Number.isInteger(v) && v >= 0 && v <= 255) {
      words[i] = INK_WORDS[v]
      continue
    }
    const colour =
      mode === 'weight'
        ? weightColor(v, s)
        : mode === 'gradient'
          ? gradientColor(v, s)
          : mode === 'activation'
            ? activationColor(v, s)
            : pixelColor(bytes ? v / 255 : v)
    rgba[i * 4] = Math.round(colour[0])
    rgba[i * 4 + 1] = Math.round(colour[1])
    rgba[i * 4 + 2] = Math.round(colour[2])
    rgba[i * 4 + 3] = 255
  }
  return rgba
}

/**
 * A width × height RGBA picture enlarged to the canvas's backing size, each device pixel taking
 * the cell under its centre: what a scaled drawImage without smoothing shows, written in one
 * putImageData instead of going through a second canvas.
 */
export function enlargeCells(
  rgba: Uint8ClampedArray,
  width: number,
  height: number,
  backingWidth: number,
  backingHeight: number,
): Uint8ClampedArray {
  const out = new Uint8ClampedArray(backingWidth * backingHeight * 4)
  const pixels = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height)
  const outPixels = new Uint32Array(out.buffer)
  const column = Uint32Array.from({ length: backingWidth }, (_, x) => Math.floor(((x + 0.5) * width) / backingWidth))
  for (let y = 0; y < backingHeight; y++) {
    const row = Math.floor(((y + 0.5) * height) / backingHeight) * width
    const start = y * backingWidth
    for (let x = 0; x < backingWidth; x++) outPixels[start + x] = pixels[row + column[x]]
  }
  return out
}

/** Cell index under a point given relative to the map's top-left corner, or −1 outside it. */
export function cellAt(
  x: number,
  y: number,
  shownWidth: number,
  shownHeight: number,
  width: number,
  height: number,
): number {
  const column = Math.floor((x / shownWidth) * width)
  const row = Math.floor((y / shownHeight) * height)
  if (column < 0 || row < 0 || column >= width || row >= height) return -1
  return row * width + column
}
