// The messages between the diagram and the worker that paints its backdrop.
import type { DiagramInput } from './diagramPaint'

export interface BackdropRequest {
  input: DiagramInput
  width: number
  height: number
  ratio: number
  /** False while the links are not due again: only the background and the band are painted. */
  withLinks: boolean
}

/** Answers of the worker: a pixel's colour (tests), and the vector buffers it is done with. */
export type LinkPainterOutbound =
  { type: 'pixel'; id: number; rgb: number[] } | { type: 'vectors'; vectors: Float32Array<ArrayBuffer>[] }

export type LinkPainterInbound =
  | { type: 'canvas'; canvas: OffscreenCanvas }
  | { type: 'paint'; request: BackdropRequest }
  | { type: 'pixel'; id: number; x: number; y: number; ratio: number }
