// Run by the engine's worker: numbers the engine's snapshots as they leave it and, when the page
// asked for it, sends a copy of some of their fields straight to another worker (the diagram's
// painter). The painter then starts on a snapshot as the page receives it, and the page posts it
// nothing: on this machine each message the page posts costs it a few tenths of a millisecond.

export interface SnapshotTapRequest {
  type: 'tapSnapshots'
  /** Null stops the copies. */
  port: MessagePort | null
  fields: string[]
}

export interface TappedSnapshot {
  seq: number
  snapshot: Record<string, unknown>
}

interface TapPort {
  postMessage(message: TappedSnapshot): void
}

export interface SnapshotRelay {
  /** Takes a tap request and answers true; any other message is not its own. */
  control(message: unknown): boolean
  relay(message: unknown, transfer: ArrayBuffer[]): void
}

function isTapRequest(message: unknown): message is SnapshotTapRequest {
  return (message as { type?: unknown } | null)?.type === 'tapSnapshots'
}

export function createSnapshotRelay(post: (message: unknown, transfer: ArrayBuffer[]) => void): SnapshotRelay {
  let count = 0
  let tap: { port: TapPort; fields: string[] } | null = null
  return {
    control(message) {
      if (!isTapRequest(message)) return false
      tap = message.port ? { port: message.port, fields: message.fields } : null
      return true
    },
    relay(message, transfer) {
      const { type, snapshot } = message as { type?: unknown; snapshot?: Record<string, unknown> }
      if (type === 'snapshot' && snapshot) {
        const seq = ++count
        snapshot.seq = seq
        // Copied before the page's post, which hands the arrays' buffers over.
        if (tap) tap.port.postMessage({ seq, snapshot: Object.fromEntries(tap.fields.map((f) => [f, snapshot[f]])) })
      }
      post(message, transfer)
    },
  }
}
