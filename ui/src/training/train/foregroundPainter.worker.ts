// Paints the diagram's neurons and labels for each snapshot off the page's main thread, as the
// page receives it: the page then only hands the finished bitmap to its canvas, in the frame
// that shows the snapshot.
import { paintForegroundBitmap } from './foregroundBitmap'
import type { PainterCommand } from './foregroundMessages'
import { createPainterLoop } from './foregroundPainterLoop'

const canvas = new OffscreenCanvas(1, 1)
const loop = createPainterLoop(
  (snapshot, settings) => paintForegroundBitmap(canvas, snapshot, settings),
  (painted, transfer) => self.postMessage(painted, transfer),
  (task) => setTimeout(task, 0),
)

self.onmessage = ({ data }: MessageEvent<PainterCommand>) => {
  if (data.type === 'settings') loop.configure(data.settings)
  else data.port.onmessage = (event) => loop.snapshot(event.data)
}
