import { describe, expect, it } from 'vitest'
import type { ForegroundPainted, PainterSettings } from './foregroundMessages'
import { createPainterLoop } from './foregroundPainterLoop'

const settings = (focusNeuron: number): PainterSettings => ({
  input: { showErrors: false, focusLayer: 0, focusNeuron },
  size: { width: 300, height: 200, ratio: 1 },
})

function setup(bitmap: ImageBitmap | null = {} as ImageBitmap) {
  const painted: { label: unknown; focus: number }[] = []
  const posted: { message: ForegroundPainted; transfer: Transferable[] }[] = []
  const tasks: (() => void)[] = []
  const loop = createPainterLoop(
    (snapshot, s) => {
      painted.push({ label: (snapshot.current as { label: number }).label, focus: s.input.focusNeuron })
      return bitmap
    },
    (message, transfer) => posted.push({ message, transfer }),
    (task) => tasks.push(task),
  )
  const tap = (seq: number) => loop.snapshot({ seq, snapshot: { current: { label: seq } } })
  const runTasks = () => tasks.splice(0).forEach((task) => task())
  return { loop, painted, posted, tap, runTasks }
}

describe('the painter worker', () => {
  it('paints the newest of the snapshots that came meanwhile, with the latest settings, numbered like it', () => {
    const t = setup()
    t.loop.configure(settings(1))
    t.tap(1)
    t.tap(2)
    t.loop.configure(settings(4))
    t.runTasks()
    t.tap(3)
    t.runTasks()
    expect(t.painted).toEqual([
      { label: 2, focus: 4 },
      { label: 3, focus: 4 },
    ])
    expect(t.posted.map(({ message }) => [message.seq, message.settings.input.focusNeuron])).toEqual([
      [2, 4],
      [3, 4],
    ])
    expect(t.posted[0].transfer).toEqual([t.posted[0].message.bitmap])
  })

  it('paints nothing while the diagram is out of sight', () => {
    const t = setup()
    t.tap(1)
    t.runTasks()
    t.loop.configure(settings(0))
    t.loop.configure(null)
    t.tap(2)
    t.runTasks()
    expect(t.painted).toEqual([])
    expect(t.posted).toEqual([])
  })

  it('without a 2D context, answers with no bitmap and transfers nothing', () => {
    const t = setup(null)
    t.loop.configure(settings(0))
    t.tap(1)
    t.runTasks()
    expect(t.posted).toEqual([{ message: { seq: 1, settings: settings(0), bitmap: null }, transfer: [] }])
  })
})
