// The messages between the diagram and the worker that paints its neurons and labels.
import type { ForegroundInput, ForegroundSnapshot } from './diagramPaint'

export interface ForegroundRequest {
  id: number
  snapshot: ForegroundSnapshot
  input: ForegroundInput
  width: number
  height: number
  ratio: number
}

export interface ForegroundPainted {
  id: number
  /** Null where the worker has no 2D context to paint with. */
  bitmap: ImageBitmap | null
}
