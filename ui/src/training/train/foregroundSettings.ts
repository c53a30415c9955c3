// How the diagram shows its foreground, which the engine's worker paints each snapshot with.
import type { ForegroundInput } from './diagramPaint'
import type { BackdropSize } from './linkLayer'

export interface ForegroundSettings {
  input: ForegroundInput
  size: BackdropSize
}

/** The settings' values, in a fixed order; empty for none. */
export function settingsKey(settings: ForegroundSettings | null): unknown[] {
  if (!settings) return []
  const { input, size } = settings
  return [input.showErrors, input.focusLayer, input.focusNeuron, size.width, size.height, size.ratio]
}

/** Everything a foreground's picture depends on: the same key, the same picture. */
export function paintKey(snapshot: unknown, settings: ForegroundSettings): unknown[] {
  return [snapshot, ...settingsKey(settings)]
}
