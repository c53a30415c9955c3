// Coalesces redraw requests: however many snapshots or input changes arrive between two display
// frames, the drawing runs once, at the next frame.

export type FrameRequester = (callback: () => void) => number
export type FrameCanceller = (handle: number) => void

export interface FrameScheduler {
  request(): void
  cancel(): void
}

export function createFrameScheduler(
  draw: () => void,
  requestFrame: FrameRequester = (cb) => window.requestAnimationFrame(cb),
  cancelFrame: FrameCanceller = (handle) => window.cancelAnimationFrame(handle),
): FrameScheduler {
  let pending: number | null = null
  return {
    request() {
      if (pending !== null) return
      pending = requestFrame(() => {
        pending = null
        draw()
      })
    },
    cancel() {
      if (pending !== null) cancelFrame(pending)
      pending = null
    },
  }
}
