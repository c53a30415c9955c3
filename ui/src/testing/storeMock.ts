// A stand-in for the store in a view's tests: the real application state, the given actions
// (spies, usually) and snapshot listeners that deliverSnapshot reaches as the engine would.
// Used from a mock factory: vi.mock('@/core/store', async () => (await import(…)).storeMock({…})).
import { appState, latestSnapshot } from '@/core/state'
import type { Snapshot } from '@/core/types'

const listeners: ((s: Snapshot) => void)[] = []

export function storeMock<Actions extends object>(actions: Actions) {
  return {
    appState,
    latestSnapshot,
    onSnapshot: (listener: (s: Snapshot) => void) => {
      listeners.push(listener)
      return () => listeners.splice(listeners.indexOf(listener), 1)
    },
    errorText: (e: unknown) => (e instanceof Error ? e.message : String(e)),
    ...actions,
  }
}

/** What the engine does: replace the snapshot, then tell the listeners. */
export function deliverSnapshot(snapshot: Snapshot): void {
  latestSnapshot.value = snapshot
  listeners.forEach((listener) => listener(snapshot))
}
