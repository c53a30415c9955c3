// What the painter worker does with the snapshots the engine's worker copies to it: paints the
// newest with the diagram's latest settings and posts the bitmap to the page, numbered like the
// snapshot. Snapshots that arrive while a painting waits its turn are skipped for the newest;
// while the diagram is out of sight, nothing is painted.
import type { TappedSnapshot } from '@/core/snapshotRelay'
import type { ForegroundSnapshot } from './diagramPaint'
import type { ForegroundPainted, PainterSettings } from './foregroundMessages'

export interface PainterLoop {
  configure(settings: PainterSettings | null): void
  snapshot(tapped: TappedSnapshot): void
}

export function createPainterLoop(
  paint: (snapshot: ForegroundSnapshot, settings: PainterSettings) => ImageBitmap | null,
  post: (painted: ForegroundPainted, transfer: Transferable[]) => void,
  schedule: (task: () => void) => void,
): PainterLoop {
  let settings: PainterSettings | null = null
  let latest: TappedSnapshot | null = null

  function paintLatest(): void {
    const tapped = latest
    latest = null
    if (!tapped || !settings) return
    const bitmap = paint(tapped.snapshot as unknown as ForegroundSnapshot, settings)
    post({ seq: tapped.seq, settings, bitmap }, bitmap ? [bitmap] : [])
  }

  return {
    configure(next) {
      settings = next
    },
    snapshot(tapped) {
      const idle = latest === null
      latest = tapped
      if (idle) schedule(paintLatest)
    },
  }
}
