// A picture of a few cells (an image's 28 × 28 pixels, a weight map) to be drawn scaled with one
// drawImage: far cheaper than one fillRect per cell, and sharp with smoothing turned off.
export type CellImage = (rgba: Uint8ClampedArray, width: number, height: number) => CanvasImageSource

/** One scratch canvas, reused by every call: each call's picture replaces the one before. */
export function createCellImage(): CellImage {
  let canvas: HTMLCanvasElement | null = null
  return (rgba, width, height) => {
    canvas ??= document.createElement('canvas')
    if (canvas.width !== width) canvas.width = width
    if (canvas.height !== height) canvas.height = height
    canvas.getContext('2d')?.putImageData(new ImageData(rgba as Uint8ClampedArray<ArrayBuffer>, width, height), 0, 0)
    return canvas
  }
}
