import { describe, expect, it } from 'vitest'
import { nextParamVectors, setupNameChanged } from './trainSession'
import { makeSnapshot } from '@/testing/testSnapshot'

describe('parameter vectors', () => {
  it('keeps the last two vectors of the same network and forgets one of another length', () => {
    const a = new Float32Array(4)
    const b = Float32Array.from([0, 0, 0, 1])
    const other = new Float32Array(6)
    let vectors = nextParamVectors({ held: null, previous: null }, a)
    expect(vectors).toEqual({ held: a, previous: null })
    vectors = nextParamVectors(vectors, b)
    expect(vectors.held).toBe(b)
    expect(vectors.previous).toBe(a)
    // A throttled snapshot carries no params: nothing moves.
    expect(nextParamVectors(vectors, null)).toBe(vectors)
    vectors = nextParamVectors(vectors, other)
    expect(vectors).toEqual({ held: other, previous: null })
  })

  it('keeps the last update’s "before" when the same values come again', () => {
    const before = Float32Array.from([1, 2, 3])
    const after = Float32Array.from([1, 2, 4])
    let vectors = nextParamVectors(nextParamVectors({ held: null, previous: null }, before), after)
    vectors = nextParamVectors(vectors, Float32Array.from(after))
    expect(vectors.previous).toBe(before)
    expect(Array.from(vectors.held!)).toEqual([1, 2, 4])
  })
})

describe('form visibility', () => {
  it('hides for a setup named differently from the previous snapshot’s, not for the same name', () => {
    const standard = makeSnapshot()
    const experiment = makeSnapshot()
    experiment.setup!.name = 'Expérience 3 - entraînement complet'
    expect(setupNameChanged(null, standard)).toBe(true)
    expect(setupNameChanged(standard, makeSnapshot())).toBe(false)
    expect(setupNameChanged(standard, experiment)).toBe(true)
    expect(setupNameChanged(standard, makeSnapshot({ setup: null }))).toBe(false)
  })
})
