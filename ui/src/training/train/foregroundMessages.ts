// The messages between the diagram, the engine's worker and the worker that paints the diagram's
// neurons and labels.
import type { ForegroundInput } from './diagramPaint'
import type { BackdropSize } from './linkLayer'

/** The fields of a snapshot the neurons and labels are painted from, copied to the painter. */
export const FOREGROUND_FIELDS = ['sizes', 'phase', 'status', 'probabilities', 'layers', 'current']

/** How the diagram shows its foreground now. */
export interface PainterSettings {
  input: ForegroundInput
  size: BackdropSize
}

export type PainterCommand =
  /** Where the engine's worker sends the snapshots' copies. */
  | { type: 'tap'; port: MessagePort }
  /** Null while the diagram shows nothing (out of sight): nothing is painted then. */
  | { type: 'settings'; settings: PainterSettings | null }

export interface ForegroundPainted {
  seq: number
  settings: PainterSettings
  /** Null where the worker has no 2D context to paint with. */
  bitmap: ImageBitmap | null
}

/** Everything a foreground's picture depends on: the same key, the same picture. */
export function paintKey(snapshot: unknown, { input, size }: PainterSettings): unknown[] {
  return [snapshot, input.showErrors, input.focusLayer, input.focusNeuron, size.width, size.height, size.ratio]
}
