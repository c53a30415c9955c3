import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ImageSource, Inspection } from '@/core/types'
import { liveInference } from './liveInference'
import type { GreyImage, Preprocessed } from './preprocess'

function drawing(ink: number): GreyImage {
  const data = new Float32Array(280 * 280)
  data.fill(ink, 0, 40 * 280)
  return { width: 280, height: 280, data }
}

function fakeInspection(prediction: number): Inspection {
  return { prediction } as Inspection
}

/** An engine whose replies the test releases by hand, counting overlap. */
function handEngine() {
  const waiting: Array<{ resolve: (v: Inspection) => void; reject: (e: unknown) => void }> = []
  let open = 0
  let maxOpen = 0
  let calls = 0
  const request = (_source: ImageSource) => {
    calls++
    open++
    maxOpen = Math.max(maxOpen, open)
    return new Promise<Inspection>((resolve, reject) => waiting.push({ resolve, reject })).finally(() => open--)
  }
  return {
    request,
    get calls() {
      return calls
    },
    get maxOpen() {
      return maxOpen
    },
    get waiting() {
      return waiting.length
    },
    async answer(prediction: number) {
      waiting.shift()!.resolve(fakeInspection(prediction))
      await vi.advanceTimersByTimeAsync(0)
    },
    async fail(message: string) {
      waiting.shift()!.reject(new Error(message))
      await vi.advanceTimersByTimeAsync(0)
    },
  }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('liveInference', () => {
  it('a second of drawing at 80 ms gives at most 13 runs and never two requests at once', async () => {
    let runs = 0
    const engine = handEngine()
    const live = liveInference({
      request: engine.request,
      hasNetwork: () => true,
      preprocess: () => {
        runs++
        return { output: { data: new Float32Array(784) } } as unknown as Preprocessed
      },
    })
    // A pointer event every 4 ms; the engine takes 50 ms per request, answered by a timer.
    for (let t = 0; t < 1000; t += 4) {
      live.update(drawing(1))
      if (engine.waiting > 0 && t % 52 === 48) await engine.answer(t)
      await vi.advanceTimersByTimeAsync(4)
    }
    while (engine.waiting > 0) await engine.answer(0)
    expect(runs).toBeGreaterThanOrEqual(8)
    expect(runs).toBeLessThanOrEqual(13)
    expect(engine.maxOpen).toBe(1)
  })

  it('folds drawings made during a request into one run with the latest drawing', async () => {
    const engine = handEngine()
    const live = liveInference({ request: engine.request, hasNetwork: () => true })
    live.update(drawing(1))
    await vi.advanceTimersByTimeAsync(80)
    expect(engine.calls).toBe(1)
    const firstPrep = live.prep.value

    // Two delays' worth of drawing while the first request is out: no new preprocessing yet.
    live.update(drawing(0.5))
    await vi.advanceTimersByTimeAsync(80)
    live.update(drawing(0.7))
    await vi.advanceTimersByTimeAsync(80)
    expect(engine.calls).toBe(1)
    expect(live.prep.value).toBe(firstPrep)

    await engine.answer(3)
    expect(live.result.value?.prediction).toBe(3)
    // The run-again went out at once, with the last drawing.
    expect(engine.calls).toBe(2)
    expect(live.prep.value?.output.data.some((v) => Math.abs(v - 0.7) < 1e-6)).toBe(true)
    await engine.answer(4)
    expect(engine.calls).toBe(2)
    expect(engine.maxOpen).toBe(1)
  })

  it('keeps the preprocessing and shows the engine’s failure, cleared by the next success', async () => {
    const engine = handEngine()
    const live = liveInference({ request: engine.request, hasNetwork: () => true })
    live.update(drawing(1))
    await vi.advanceTimersByTimeAsync(80)
    await engine.fail('Aucun réseau')
    expect(live.error.value).toBe('Aucun réseau')
    expect(live.prep.value).not.toBeNull()
    live.refresh()
    await engine.answer(1)
    expect(live.error.value).toBe('')
    expect(live.result.value?.prediction).toBe(1)
  })

  it('sends nothing without a network or with inference off, yet still preprocesses', async () => {
    for (const options of [{ hasNetwork: () => false }, { infer: false, hasNetwork: () => true, delay: 40 }]) {
      const engine = handEngine()
      const live = liveInference({ ...options, request: engine.request })
      live.update(drawing(1))
      await vi.advanceTimersByTimeAsync(80)
      expect(live.prep.value?.box).toEqual({ x: 0, y: 0, width: 280, height: 40 })
      expect(engine.calls).toBe(0)
    }
  })

  it('an empty drawing clears the answer; reset forgets a reply still on its way', async () => {
    const engine = handEngine()
    const live = liveInference({ request: engine.request, hasNetwork: () => true })
    live.update(drawing(1))
    await vi.advanceTimersByTimeAsync(80)
    await engine.answer(5)
    live.update(drawing(0))
    await vi.advanceTimersByTimeAsync(80)
    expect(live.prep.value).toBeNull()
    expect(live.result.value).toBeNull()

    live.update(drawing(1))
    await vi.advanceTimersByTimeAsync(80)
    live.reset()
    await engine.answer(6)
    expect(live.result.value).toBeNull()
    live.refresh()
    expect(engine.calls).toBe(2)
  })
})
