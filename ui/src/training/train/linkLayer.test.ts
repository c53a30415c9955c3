import { describe, expect, it } from 'vitest'
import { diagramLayout } from './diagramLayout'
import type { DiagramInput } from './diagramPaint'
import { createLinkLayer } from './linkLayer'
import type { Snapshot } from '@/core/types'
import { makeSnapshot, paramLength } from '@/testing/testSnapshot'

const SIZES = [784, 3, 10]

/** A link layer that counts how many of the backdrops it asks for bring new links. */
function countingLayer(clock = { ms: 0 }) {
  let paintings = 0
  const layer = createLinkLayer(() => clock.ms)
  const size = { width: 900, height: 560, ratio: 1 }
  const layout = diagramLayout(size.width, size.height, SIZES)
  return {
    paintings: () => paintings,
    draw: (input: DiagramInput) => {
      const request = layer.next(input, layout, size)
      if (request?.withLinks) paintings++
      return request !== null
    },
  }
}

function input(changes: Partial<DiagramInput> = {}): DiagramInput {
  return {
    snapshot: makeSnapshot({ sizes: SIZES }),
    params: null,
    previous: null,
    mode: 'weights',
    showErrors: true,
    focusLayer: 0,
    focusNeuron: 0,
    maxLinks: 2500,
    ...changes,
  }
}

describe('the diagram’s link layer', () => {
  const params = new Float32Array(paramLength(SIZES)).fill(0.5)

  it('paints the links again only when what they show changed', () => {
    const base = input({ params })
    const cases: [string, Partial<DiagramInput>, boolean][] = [
      ['a new snapshot of the same network, weights reading', { snapshot: makeSnapshot({ sizes: SIZES }) }, false],
      ['the errors switched off', { showErrors: false }, false],
      ['a new parameter vector', { params: params.slice() }, true],
      ['another neuron in focus', { focusNeuron: 1 }, true],
      ['another reading', { mode: 'delta' }, true],
      ['a smaller link budget', { maxLinks: 100 }, true],
    ]
    for (const [what, changes, repaints] of cases) {
      const layer = countingLayer()
      layer.draw(base)
      layer.draw({ ...base, ...changes })
      expect([what, layer.paintings()]).toEqual([what, repaints ? 2 : 1])
    }
  })

  it('follows every new image in the signal reading, and every new "before" in the delta reading', () => {
    const signal = countingLayer()
    signal.draw(input({ params, mode: 'signal' }))
    signal.draw(input({ params, mode: 'signal' }))
    expect(signal.paintings()).toBe(2)

    const delta = countingLayer()
    const first = input({ params, mode: 'delta', previous: params.slice() })
    delta.draw(first)
    delta.draw({ ...first, snapshot: makeSnapshot({ sizes: SIZES }) })
    delta.draw({ ...first, previous: params.slice() })
    expect(delta.paintings()).toBe(2)
  })

  it('while the engine runs, paints new vectors at most once a second, but a new reading, focus or stop at once', () => {
    const clock = { ms: 0 }
    const layer = countingLayer(clock)
    const running = makeSnapshot({ sizes: SIZES, status: 'running' })
    const vector = () => params.slice()
    // [what, ms on the clock, changes, paintings so far]
    const steps: [string, number, Partial<DiagramInput>, number][] = [
      ['the first drawing', 0, { params: vector() }, 1],
      ['a new vector 200 ms later', 200, { params: vector() }, 1],
      ['another one at 999 ms', 999, { params: vector() }, 1],
      ['a new vector a second after the last painting', 1000, { params: vector() }, 2],
      ['another neuron in focus', 1100, { params: vector(), focusNeuron: 2 }, 3],
      ['the signal reading, image after image', 1200, { params: vector(), mode: 'signal' }, 4],
      [
        'the next image in the signal reading',
        1300,
        { mode: 'signal', snapshot: makeSnapshot({ sizes: SIZES, status: 'running' }) },
        5,
      ],
      ['the run paused on a new vector', 1400, { params: vector(), snapshot: makeSnapshot({ sizes: SIZES }) }, 6],
    ]
    let held: DiagramInput = input({ snapshot: running })
    const seen = steps.map(([what, ms, changes]) => {
      clock.ms = ms
      held = { ...held, mode: 'weights', focusNeuron: held.focusNeuron, snapshot: running, ...changes }
      layer.draw(held)
      return [what, layer.paintings()]
    })
    expect(seen).toEqual(steps.map(([what, , , paintings]) => [what, paintings]))
  })

  it('paints the backdrop again only for new links or a moved phase band; the band alone keeps the links', () => {
    const layer = countingLayer()
    const paused = (phase: Snapshot['phase']) => input({ params, snapshot: makeSnapshot({ sizes: SIZES, phase }) })
    const running = (phase: Snapshot['phase']) =>
      input({ params, snapshot: makeSnapshot({ sizes: SIZES, phase, status: 'running' }) })
    // [what, drawn, painted (true when the backdrop was painted), link paintings so far]
    const steps: [string, DiagramInput, boolean, number][] = [
      ['the first drawing', paused({ kind: 'select' }), true, 1],
      ['the same frame again', paused({ kind: 'select' }), false, 1],
      ['the forward pass reaches layer 1', paused({ kind: 'forward', layer: 1 }), true, 1],
      ['a new snapshot, same phase', paused({ kind: 'forward', layer: 1 }), false, 1],
      ['a new parameter vector', { ...paused({ kind: 'forward', layer: 1 }), params: params.slice() }, true, 2],
      ['running: no band', { ...running({ kind: 'forward', layer: 0 }), params: params.slice() }, true, 3],
      ['running, another phase', { ...running({ kind: 'update' }), params: params.slice() }, false, 3],
    ]
    const seen = steps.map(([what, drawn]) => [what, layer.draw(drawn), layer.paintings()])
    expect(seen).toEqual(steps.map(([what, , painted, paintings]) => [what, painted, paintings]))
  })
})
