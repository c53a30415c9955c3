import { describe, expect, it } from 'vitest'
import { createFrameScheduler } from './frameScheduler'

function fakeFrames() {
  const callbacks = new Map<number, () => void>()
  let next = 1
  return {
    request: (cb: () => void) => {
      callbacks.set(next, cb)
      return next++
    },
    cancel: (handle: number) => void callbacks.delete(handle),
    runFrame() {
      const due = [...callbacks.values()]
      callbacks.clear()
      due.forEach((cb) => cb())
    },
  }
}

describe('frame scheduler', () => {
  it('draws once per frame however many requests arrive, and again for a later request', () => {
    const frames = fakeFrames()
    let draws = 0
    const scheduler = createFrameScheduler(() => draws++, frames.request, frames.cancel)
    for (let i = 0; i < 10; i++) scheduler.request()
    expect(draws).toBe(0)
    frames.runFrame()
    expect(draws).toBe(1)
    frames.runFrame()
    expect(draws).toBe(1)
    scheduler.request()
    frames.runFrame()
    expect(draws).toBe(2)
  })

  it('drops a pending drawing when cancelled', () => {
    const frames = fakeFrames()
    let draws = 0
    const scheduler = createFrameScheduler(() => draws++, frames.request, frames.cancel)
    scheduler.request()
    scheduler.cancel()
    frames.runFrame()
    expect(draws).toBe(0)
    scheduler.request()
    frames.runFrame()
    expect(draws).toBe(1)
  })
})
