// A view shows a snapshot once everything it draws from it is ready, so that all its parts
// change in the same display frame. The diagram's neurons are painted by a worker: while one is
// being painted, the view keeps showing the one before.
import type { Snapshot } from '@/core/types'

export interface SnapshotGate {
  /**
   * Calls show once this snapshot can be shown; never for an older snapshot after a newer one
   * has been shown. A snapshot asked for while another is being prepared may be skipped for a
   * newer one.
   */
  prepare(snapshot: Snapshot, show: (snapshot: Snapshot) => void): void
}

/** A gate that some component fills in while it is mounted; without one a snapshot is ready at once. */
export interface SnapshotGateSlot extends SnapshotGate {
  use(gate: SnapshotGate | null): void
}

export function createSnapshotGateSlot(): SnapshotGateSlot {
  let inner: SnapshotGate | null = null
  return {
    prepare(snapshot, show) {
      if (inner) inner.prepare(snapshot, show)
      else show(snapshot)
    },
    use(gate) {
      inner = gate
    },
  }
}
