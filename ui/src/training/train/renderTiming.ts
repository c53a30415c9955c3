// Each snapshot a view takes over leaves a performance measure: how long the page's main thread
// spent on it (the view's rendering and its drawings), with the engine's counters of that
// moment. Tools read them from outside (the real window through WebDriver, Chromium through
// its protocol) to compare the page's cost with the engine's progress.
import type { Snapshot } from '@/core/types'

export const RENDER_MEASURE = 'quorvane-snapshot'
/** The timeline keeps about a minute and a half of snapshots, never a whole session's. */
const KEPT_MEASURES = 1000

export interface RenderTimer {
  /** Called once the rendering started at `start` (performance.now()) has finished. */
  rendered(start: number, snapshot: Snapshot | null): void
}

export function createRenderTimer(timeline: Pick<Performance, 'now' | 'measure' | 'clearMeasures'> = performance) {
  let recorded = 0
  const timer: RenderTimer = {
    rendered(start, snapshot) {
      if (!snapshot) return
      if (recorded++ === KEPT_MEASURES) {
        timeline.clearMeasures(RENDER_MEASURE)
        recorded = 1
      }
      timeline.measure(RENDER_MEASURE, {
        start,
        end: timeline.now(),
        detail: { samplesSeen: snapshot.samplesSeen, elapsedMs: snapshot.elapsedMs, status: snapshot.status },
      })
    },
  }
  return timer
}
