import { describe, expect, it } from 'vitest'
import { backdropPart } from './backdropCanvas'
import { createBackdropPainter, type CanvasLike } from './backdropPainter'
import type { DiagramInput } from './diagramPaint'
import { makeSnapshot, paramLength } from '@/testing/testSnapshot'

/** A canvas whose context records the calls that matter here. */
function recordingCanvas(name: string, calls: string[]): CanvasLike {
  const noop = () => {}
  const ctx = new Proxy(
    {},
    {
      get: (_target, key: string) =>
        ['clearRect', 'drawImage', 'stroke', 'fillRect'].includes(key) ? () => calls.push(`${name}.${key}`) : noop,
      set: () => true,
    },
  )
  return { width: 0, height: 0, getContext: () => ctx as CanvasRenderingContext2D }
}

const SIZES = [784, 3, 10]

function request(withLinks: boolean) {
  const input: DiagramInput = {
    snapshot: makeSnapshot({ sizes: SIZES }),
    params: new Float32Array(paramLength(SIZES)).fill(0.5),
    previous: null,
    mode: 'weights',
    showErrors: true,
    focusLayer: 0,
    focusNeuron: 0,
    maxLinks: 2500,
  }
  return { input, width: 900, height: 560, ratio: 2, withLinks }
}

describe('the backdrop painter', () => {
  it('strokes the links on their own canvas only when asked, and lays them over the background every time', () => {
    const calls: string[] = []
    const target = recordingCanvas('target', calls)
    const links = recordingCanvas('links', calls)
    const paint = createBackdropPainter(target, links)

    paint(request(true))
    expect(calls.filter((c) => c.startsWith('links.')).length).toBeGreaterThan(2)
    expect(calls.indexOf('links.clearRect')).toBeLessThan(calls.indexOf('links.stroke'))
    expect(calls.slice(-2)).toEqual(['target.fillRect', 'target.drawImage'])
    expect([target.width, target.height, links.width, links.height]).toEqual([1800, 1120, 1800, 1120])

    calls.length = 0
    paint(request(false))
    expect(calls).toEqual(['target.fillRect', 'target.drawImage'])
  })
})

/** A canvas whose context writes down every call and every property set, in order. */
function loggingCanvas(log: string[]): CanvasLike {
  const ctx = new Proxy(
    {},
    {
      get:
        (_target, key: string) =>
        (...args: unknown[]) =>
          log.push(`${key}(${args.join(',')})`),
      set: (_target, key: string, value: unknown) => log.push(`${key}=${value}`) > 0,
    },
  )
  return { width: 0, height: 0, getContext: () => ctx as CanvasRenderingContext2D }
}

describe('the part of a snapshot the worker gets', () => {
  it('paints exactly the backdrop the whole snapshot paints, in every reading', () => {
    const snapshot = makeSnapshot({ sizes: SIZES, phase: { kind: 'backward', layer: 1 }, status: 'paused' })
    snapshot.input = new Float32Array(784).map((_, i) => (i % 7) / 7)
    snapshot.layers[0].a.set([0.2, 0.9, 0.4])
    const params = new Float32Array(paramLength(SIZES)).map((_, i) => Math.sin(i))
    const previous = params.map((v, i) => (i % 5 ? v : v - 0.1))
    for (const mode of ['weights', 'signal', 'delta'] as const) {
      const painted = (shown: typeof snapshot) => {
        const log: string[] = []
        const paint = createBackdropPainter(loggingCanvas(log), loggingCanvas(log))
        const base = request(true)
        paint({ ...base, input: { ...base.input, snapshot: shown, params, previous, mode } })
        return log
      }
      const whole = painted(snapshot)
      expect(whole.filter((call) => call.startsWith('stroke')).length, mode).toBeGreaterThan(10)
      expect(painted(backdropPart(snapshot)), mode).toEqual(whole)
    }
  })
})
