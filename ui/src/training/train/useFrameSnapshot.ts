// The engine's snapshot as a view draws it: the latest one, taken over once per display frame.
// Snapshots can arrive faster than the page paints (and queue up when the machine is busy);
// handling one then costs only the store's bookkeeping, and the view renders once per frame
// with the newest state instead of once per message. A view kept alive but not shown takes
// nothing over, so none of its components renders or draws, and it catches up when shown again.
// A snapshot is taken over once the gate says all its drawings are ready (the diagram's neurons
// may be painted ahead by a worker), so that every part of the view changes in the same frame.
import { nextTick, onActivated, onBeforeUnmount, onDeactivated, shallowRef, type ShallowRef } from 'vue'
import { latestSnapshot, onSnapshot } from '@/core/store'
import type { Snapshot } from '@/core/types'
import { createFrameScheduler } from './frameScheduler'
import { createRenderTimer } from './renderTiming'
import { createSnapshotGateSlot, type SnapshotGate } from './snapshotGate'

export function useFrameSnapshot(gate: SnapshotGate = createSnapshotGateSlot()): ShallowRef<Snapshot | null> {
  const shown = shallowRef<Snapshot | null>(latestSnapshot.value)
  // The newest snapshot the gate let through, with its rank among those asked for: a late
  // answer for an older one never replaces it.
  let prepared = latestSnapshot.value
  let asked = 0
  let preparedRank = 0
  let active = true
  const timer = createRenderTimer()
  const frames = createFrameScheduler(() => {
    const start = performance.now()
    shown.value = prepared
    // Resolves once the rendering this change queued (and the drawings after it) is done.
    void nextTick(() => timer.rendered(start, shown.value))
  })
  const stop = onSnapshot((snapshot) => {
    if (!active) return
    const rank = ++asked
    gate.prepare(snapshot, (ready) => {
      if (rank < preparedRank) return
      preparedRank = rank
      prepared = ready
      frames.request()
    })
  })
  onDeactivated(() => {
    active = false
    frames.cancel()
  })
  onActivated(() => {
    active = true
    preparedRank = ++asked
    prepared = latestSnapshot.value
    frames.request()
  })
  onBeforeUnmount(() => {
    stop()
    frames.cancel()
  })
  return shown
}
