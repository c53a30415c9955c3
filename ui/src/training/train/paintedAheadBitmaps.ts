// The foregrounds the engine's worker painted ahead, each received with its snapshot, kept until
// the diagram shows that snapshot. Snapshots can arrive a few at a time between two frames; only
// the newest is shown, and the bitmaps of those before it are released.
import type { PaintedAhead, Snapshot } from '@/core/types'
import { sameEntries } from './keepIdentity'
import { paintKey, type ForegroundSettings } from './foregroundSettings'

const KEPT_BITMAPS = 3

export interface PaintedAheadBitmaps {
  keep(snapshot: Snapshot, painted: PaintedAhead): void
  /** The bitmap painted for exactly this key, handed over once; null when there is none. */
  take(key: unknown[]): ImageBitmap | null
  dispose(): void
}

export function createPaintedAheadBitmaps(): PaintedAheadBitmaps {
  // Oldest first.
  let ready: { key: unknown[]; bitmap: ImageBitmap }[] = []
  return {
    keep(snapshot, { settings, bitmap }) {
      ready.push({ key: paintKey(snapshot, settings as ForegroundSettings), bitmap })
      while (ready.length > KEPT_BITMAPS) ready.shift()!.bitmap.close()
    },
    take(key) {
      const at = ready.findIndex((painted) => sameEntries(painted.key, key))
      if (at < 0) return null
      for (const older of ready.slice(0, at)) older.bitmap.close()
      const found = ready[at]
      ready = ready.slice(at + 1)
      return found.bitmap
    },
    dispose() {
      for (const painted of ready) painted.bitmap.close()
      ready = []
    },
  }
}
