// Drawing with real pointer events for the end-to-end tests, and a watch on the inspection
// requests the page sends to the engine worker.
import type { Locator, Page } from 'playwright-core'

/** Strokes given in fractions of the pad's side, each a polyline drawn with the mouse. */
export async function drawStrokes(
  page: Page,
  pad: Locator,
  strokes: Array<Array<[number, number]>>,
  stepsPerSegment = 8,
): Promise<void> {
  const box = await pad.boundingBox()
  if (!box) throw new Error('the drawing pad is not on screen')
  const at = ([x, y]: [number, number]) => [box.x + x * box.width, box.y + y * box.height] as const
  for (const stroke of strokes) {
    await page.mouse.move(...at(stroke[0]))
    await page.mouse.down()
    for (const point of stroke.slice(1)) await page.mouse.move(...at(point), { steps: stepsPerSegment })
    await page.mouse.up()
  }
}

/** A "1": one upright stroke. A "7": a bar and a slanted leg. */
export const ONE: Array<Array<[number, number]>> = [
  [
    [0.5, 0.15],
    [0.5, 0.85],
  ],
]
export const SEVEN: Array<Array<[number, number]>> = [
  [
    [0.25, 0.2],
    [0.75, 0.2],
    [0.45, 0.85],
  ],
]

export interface InspectWatch {
  sent: number
  open: number
  maxOpen: number
}

/**
 * Init script: counts the `inspect` requests posted to the engine worker and how many await
 * their reply at once (a reply is the "inspection" or "error" message with the same id).
 */
export function watchInspections(): void {
  const watch = { sent: 0, open: 0, maxOpen: 0 }
  ;(window as unknown as { __inspect: typeof watch }).__inspect = watch
  const Original = window.Worker
  window.Worker = class extends Original {
    constructor(url: string | URL, options?: WorkerOptions) {
      super(url, options)
      const asked = new Set<number>()
      const postMessage = this.postMessage.bind(this)
      this.postMessage = ((message: { type?: string; requestId?: number }, transfer?: Transferable[]) => {
        if (message?.type === 'inspect' && typeof message.requestId === 'number') {
          asked.add(message.requestId)
          watch.sent++
          watch.open++
          watch.maxOpen = Math.max(watch.maxOpen, watch.open)
        }
        return postMessage(message, transfer ?? [])
      }) as Worker['postMessage']
      this.addEventListener('message', (event: MessageEvent) => {
        const id = (event.data as { requestId?: number })?.requestId
        if (typeof id === 'number' && asked.delete(id)) watch.open--
      })
    }
  }
}

export function readInspections(page: Page): Promise<InspectWatch> {
  return page.evaluate(() => ({ ...(window as unknown as { __inspect: InspectWatch }).__inspect }))
}
