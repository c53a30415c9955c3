// Run by the engine's worker: as each snapshot leaves the engine, paints what the page asked to
// have painted ahead from it (the diagram's neurons and labels) and sends the bitmap in the same
// message. The page then shows the snapshot and its picture in one frame without waiting on
// another worker, and receives one message per snapshot: on this machine each message costs the
// page a few tenths of a millisecond.

export interface PaintAheadRequest {
  type: 'paintAhead'
  /** How to paint, as the page describes it; null stops the painting. */
  settings: unknown
}

/** Paints one snapshot; null where it cannot (no 2D context in this worker). */
export type PaintAhead = (snapshot: Record<string, unknown>, settings: unknown) => ImageBitmap | null

export interface SnapshotRelay {
  /** Takes a paint-ahead request and answers true; any other message is not its own. */
  control(message: unknown): boolean
  relay(message: unknown, transfer: Transferable[]): void
}

function isPaintAheadRequest(message: unknown): message is PaintAheadRequest {
  return (message as { type?: unknown } | null)?.type === 'paintAhead'
}

export function createSnapshotRelay(
  post: (message: unknown, transfer: Transferable[]) => void,
  paint: PaintAhead,
): SnapshotRelay {
  let settings: unknown = null

  // A picture that cannot be painted is left out: the page paints it itself, and the snapshot
  // still goes.
  function paintedOrNull(snapshot: Record<string, unknown>): ImageBitmap | null {
    try {
      return paint(snapshot, settings)
    } catch {
      return null
    }
  }

  return {
    control(message) {
      if (!isPaintAheadRequest(message)) return false
      settings = message.settings ?? null
      return true
    },
    relay(message, transfer) {
      const { type, snapshot } = message as { type?: unknown; snapshot?: Record<string, unknown> }
      const bitmap = type === 'snapshot' && snapshot && settings !== null ? paintedOrNull(snapshot) : null
      if (!bitmap) return post(message, transfer)
      snapshot!.paintedAhead = { settings, bitmap }
      post(message, [...transfer, bitmap])
    },
  }
}
