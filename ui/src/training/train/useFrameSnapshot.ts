// The engine's snapshot as a view draws it: the latest one, taken over once per display frame.
// Snapshots can arrive faster than the page paints (and queue up when the machine is busy);
// handling one then costs only the store's bookkeeping, and the view renders once per frame
// with the newest state instead of once per message.
import { onBeforeUnmount, shallowRef, type ShallowRef } from 'vue'
import { latestSnapshot, onSnapshot } from '@/core/store'
import type { Snapshot } from '@/core/types'
import { createFrameScheduler } from './frameScheduler'

export function useFrameSnapshot(): ShallowRef<Snapshot | null> {
  const shown = shallowRef<Snapshot | null>(latestSnapshot.value)
  const frames = createFrameScheduler(() => {
    shown.value = latestSnapshot.value
  })
  const stop = onSnapshot(() => frames.request())
  onBeforeUnmount(() => {
    stop()
    frames.cancel()
  })
  return shown
}
