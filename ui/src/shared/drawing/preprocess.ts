// Turns a 280 × 280 pad drawing into the network's 28 × 28 input the way MNIST digits were
// made: crop to the ink, scale the longer side to 20 pixels keeping the aspect ratio, then
// place the digit so that its centre of mass lands as near as possible to (14, 14).
// Every intermediate image is returned so the views can show the whole chain.

export const DRAWING_SIZE = 280
export const FIELD = 28
export const DIGIT_SIDE = 20

/** A grey image, row-major, values in [0, 1]. */
export interface GreyImage {
  width: number
  height: number
  data: Float32Array
}

export interface Box {
  x: number
  y: number
  width: number
  height: number
}

export interface Point {
  x: number
  y: number
}

export interface Preprocessed {
  /** The ink's bounding box in drawing pixels. */
  box: Box
  cropped: GreyImage
  /** `cropped` resampled so that its longer side is 20. */
  scaled: GreyImage
  /** Centre of mass of the ink in the final 28 × 28 image (fractional pixels). */
  centerOfMass: Point
  /** Whole-pixel move actually made on top of plain geometric centring. */
  shift: Point
  output: GreyImage
}

/** Nearest integer, halves towards positive infinity (7.5 → 8, −1.5 → −1). */
export function roundHalfUp(v: number): number {
  return Math.floor(v + 0.5)
}

function clamp(v: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, v))
}

/** Smallest rectangle holding every value above `threshold`, or null without any. */
export function inkBox(image: GreyImage, threshold: number): Box | null {
  let left = image.width
  let top = image.height
  let right = -1
  let bottom = -1
  for (let y = 0; y < image.height; y++) {
    const row = y * image.width
    for (let x = 0; x < image.width; x++) {
      if (image.data[row + x] <= threshold) continue
      if (x < left) left = x
      if (x > right) right = x
      if (y < top) top = y
      bottom = y
    }
  }
  if (right < 0) return null
  return { x: left, y: top, width: right - left + 1, height: bottom - top + 1 }
}

function crop(image: GreyImage, box: Box): GreyImage {
  const data = new Float32Array(box.width * box.height)
  for (let y = 0; y < box.height; y++) {
    const from = (box.y + y) * image.width + box.x
    data.set(image.data.subarray(from, from + box.width), y * box.width)
  }
  return { width: box.width, height: box.height, data }
}

/**
 * Area-averaging resample of one axis: target value i is the mean of the source over
 * [i·c, i·c + c) with c = n / m, each source pixel weighted by how much of it lies inside.
 * `read(line, s)` and `write(line, i, v)` address the axis so rows and columns share the code.
 */
function resampleAxis(
  n: number,
  m: number,
  lines: number,
  read: (line: number, s: number) => number,
  write: (line: number, i: number, v: number) => void,
): void {
  const c = n / m
  for (let line = 0; line < lines; line++) {
    for (let i = 0; i < m; i++) {
      const start = i * c
      const end = start + c
      const last = Math.min(Math.ceil(end), n) - 1
      let sum = 0
      for (let s = Math.floor(start); s <= last; s++) {
        const overlap = Math.min(end, s + 1) - Math.max(start, s)
        if (overlap > 0) sum += read(line, s) * overlap
      }
      // Floating-point sums can overshoot 1 by an ulp; the input promise is [0, 1].
      write(line, i, clamp(sum / c, 0, 1))
    }
  }
}

/** Resamples to a × b: first along rows (width to a), then along columns (height to b). */
export function resampleArea(image: GreyImage, a: number, b: number): GreyImage {
  const { width, height, data } = image
  const rows = new Float32Array(a * height)
  resampleAxis(
    width,
    a,
    height,
    (y, s) => data[y * width + s],
    (y, i, v) => (rows[y * a + i] = v),
  )
  const out = new Float32Array(a * b)
  resampleAxis(
    height,
    b,
    a,
    (x, s) => rows[s * a + x],
    (x, i, v) => (out[i * a + x] = v),
  )
  return { width: a, height: b, data: out }
}

/** Mass-weighted mean of pixel centres; the image centre when there is no mass. */
export function centreOfMass(image: GreyImage): Point {
  let mass = 0
  let sx = 0
  let sy = 0
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      const v = image.data[y * image.width + x]
      mass += v
      sx += v * (x + 0.5)
      sy += v * (y + 0.5)
    }
  }
  if (mass === 0) return { x: image.width / 2, y: image.height / 2 }
  return { x: sx / mass, y: sy / mass }
}

/** The drawing as the network's input, or null when nothing rises above `threshold`. */
export function preprocessDrawing(drawing: GreyImage, threshold = 0.05): Preprocessed | null {
  const box = inkBox(drawing, threshold)
  if (!box) return null
  const cropped = crop(drawing, box)

  const k = DIGIT_SIDE / Math.max(box.width, box.height)
  const a = Math.max(1, roundHalfUp(box.width * k))
  const b = Math.max(1, roundHalfUp(box.height * k))
  const scaled = resampleArea(cropped, a, b)
  const mass = centreOfMass(scaled)

  // The wanted move is measured from the unrounded geometric placement (u and w may end in .5),
  // then clamped so the digit never leaves the field.
  const u = (FIELD - a) / 2
  const w = (FIELD - b) / 2
  const sx = roundHalfUp(FIELD / 2 - (u + mass.x))
  const sy = roundHalfUp(FIELD / 2 - (w + mass.y))
  const X = clamp(roundHalfUp(u) + sx, 0, FIELD - a)
  const Y = clamp(roundHalfUp(w) + sy, 0, FIELD - b)

  const data = new Float32Array(FIELD * FIELD)
  for (let y = 0; y < b; y++) data.set(scaled.data.subarray(y * a, (y + 1) * a), (Y + y) * FIELD + X)

  return {
    box,
    cropped,
    scaled,
    centerOfMass: { x: X + mass.x, y: Y + mass.y },
    shift: { x: X - roundHalfUp(u), y: Y - roundHalfUp(w) },
    output: { width: FIELD, height: FIELD, data },
  }
}

/** The input as stored for a personal digit: round(clamp(v, 0, 1) × 255), halves upward. */
export function toPixelBytes(values: ArrayLike<number>): Uint8Array {
  const bytes = new Uint8Array(values.length)
  for (let i = 0; i < values.length; i++) bytes[i] = roundHalfUp(clamp(values[i], 0, 1) * 255)
  return bytes
}
