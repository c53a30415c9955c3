// Paints the diagram's neurons and labels for each snapshot off the page's main thread: the page
// then only hands the finished bitmap to its canvas, in the frame that shows the snapshot.
import { paintForegroundBitmap } from './foregroundBitmap'
import type { ForegroundPainted, ForegroundRequest } from './foregroundMessages'

const canvas = new OffscreenCanvas(1, 1)

self.onmessage = (event: MessageEvent<ForegroundRequest>) => {
  const { id, ...request } = event.data
  const bitmap = paintForegroundBitmap(canvas, request)
  const painted: ForegroundPainted = { id, bitmap }
  self.postMessage(painted, bitmap ? [bitmap] : [])
}
