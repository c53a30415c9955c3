// The engine's snapshot as a view draws it: the latest one, taken over once per display frame.
// Snapshots can arrive faster than the page paints (and queue up when the machine is busy);
// handling one then costs only the store's bookkeeping, and the view renders once per frame
// with the newest state instead of once per message. A view kept alive but not shown takes
// nothing over, so none of its components renders or draws, and it catches up when shown again.
import { nextTick, onActivated, onBeforeUnmount, onDeactivated, shallowRef, type ShallowRef } from 'vue'
import { latestSnapshot, onSnapshot } from '@/core/store'
import type { Snapshot } from '@/core/types'
import { createFrameScheduler } from './frameScheduler'
import { createRenderTimer } from './renderTiming'

export function useFrameSnapshot(): ShallowRef<Snapshot | null> {
  const shown = shallowRef<Snapshot | null>(latestSnapshot.value)
  let active = true
  const timer = createRenderTimer()
  const frames = createFrameScheduler(() => {
    const start = performance.now()
    shown.value = latestSnapshot.value
    // Resolves once the rendering this change queued (and the drawings after it) is done.
    void nextTick(() => timer.rendered(start, shown.value))
  })
  const stop = onSnapshot(() => {
    if (active) frames.request()
  })
  onDeactivated(() => {
    active = false
    frames.cancel()
  })
  onActivated(() => {
    active = true
    frames.request()
  })
  onBeforeUnmount(() => {
    stop()
    frames.cancel()
  })
  return shown
}
