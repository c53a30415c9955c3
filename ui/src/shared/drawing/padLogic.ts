// The drawing pad's decisions, kept apart from the canvas so they can be checked directly.
import type { Box, Point } from './preprocess'
import { DRAWING_SIZE } from './preprocess'

/** The overlay is drawn at twice the drawing resolution so the dashes and label stay crisp. */
export const OVERLAY_SCALE = 2

/** A pointer's client position in drawing pixels (the canvas is stretched to its CSS size). */
export function toDrawingPoint(
  clientX: number,
  clientY: number,
  rect: { left: number; top: number; width: number; height: number },
): Point {
  return {
    x: ((clientX - rect.left) / rect.width) * DRAWING_SIZE,
    y: ((clientY - rect.top) / rect.height) * DRAWING_SIZE,
  }
}

/**
 * Brush width for one segment. A mouse reports a pressure of exactly 0.5 while pressed and
 * devices without pressure report 0: both draw at the nominal thickness; a pen ranges from
 * 0.6 to 1.4 times it.
 */
export function strokeWidth(thickness: number, pressure: number): number {
  const factor = pressure > 0 && pressure !== 0.5 ? 0.6 + 0.8 * pressure : 1
  return thickness * factor
}

export function isClearKey(key: string): boolean {
  return key === 'Escape' || key === 'Delete' || key === 'Backspace'
}

export interface BoxOutline {
  rect: Box
  label: string
  labelAt: Point
}

/** Where the dashed box and its size label go on the overlay, in overlay pixels. */
export function boxOutline(box: Box): BoxOutline {
  const x = OVERLAY_SCALE * box.x
  const y = OVERLAY_SCALE * box.y
  return {
    rect: { x, y, width: OVERLAY_SCALE * box.width, height: OVERLAY_SCALE * box.height },
    label: `${box.width} × ${box.height} px`,
    // Above the box's corner, but never cut off by the pad's top edge.
    labelAt: { x, y: Math.max(y - 8, 18) },
  }
}

/** One float per pad pixel: the red channel / 255 of the RGBA read-back. */
export function redChannel(rgba: ArrayLike<number>, pixels: number): Float32Array {
  const out = new Float32Array(pixels)
  for (let i = 0; i < pixels; i++) out[i] = rgba[i * 4] / 255
  return out
}
