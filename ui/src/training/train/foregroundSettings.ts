// How the diagram shows its foreground, which the engine's worker paints each snapshot with.
import type { ForegroundInput } from './diagramPaint'
import type { BackdropSize } from './linkLayer'

export interface PainterSettings {
  input: ForegroundInput
  size: BackdropSize
}

/** Everything a foreground's picture depends on: the same key, the same picture. */
export function paintKey(snapshot: unknown, { input, size }: PainterSettings): unknown[] {
  return [snapshot, input.showErrors, input.focusLayer, input.focusNeuron, size.width, size.height, size.ratio]
}
