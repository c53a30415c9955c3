import { describe, expect, it } from 'vitest'
import type { Snapshot } from '@/core/types'
import {
  focusHeading,
  focusMapShape,
  isRealInput,
  nextUpdateCheck,
  padToShape,
  updateCheckText,
  updateWorkings,
  weightedSumLine,
  workingsRows,
  type UpdateCheck,
} from './focusPanel'
import { focusRecord, makeSnapshot } from '@/testing/testSnapshot'

describe('focus maps', () => {
  it.each([
    [784, 28, 28],
    [64, 8, 8],
    [32, 6, 6],
    [10, 4, 3],
    [3, 2, 2],
  ])('%d inputs make %d × %d maps', (inputs, width, height) => {
    expect(focusMapShape(inputs)).toEqual({ width, height })
  })

  it('fills 32 inputs with four zero cells that cannot be picked', () => {
    const focus = focusRecord(32, { weights: new Float32Array(32).fill(1) })
    const map = padToShape(focus.weights, focusMapShape(32))
    expect(map).toHaveLength(36)
    expect(Array.from(map.slice(32))).toEqual([0, 0, 0, 0])
    expect([31, 32, 35].map((i) => isRealInput(i, focus))).toEqual([true, false, false])
  })

  it('names output and hidden neurons', () => {
    const sizes = [784, 64, 32, 10]
    expect(focusHeading(focusRecord(32, { layer: 2, neuron: 7 }), sizes)).toBe('Neurone de sortie « 7 »')
    expect(focusHeading(focusRecord(784, { layer: 0, neuron: 4 }), sizes)).toBe('Couche 1, neurone 5')
  })

  it('writes the weighted sum with the neuron’s own z and activation', () => {
    const focus = focusRecord(3, { layer: 1, neuron: 1, bias: 0.25, contributions: Float32Array.from([0.5, -0.25, 1]) })
    const snapshot = makeSnapshot({ sizes: [3, 2, 2], focus })
    snapshot.layers[1].z.set([0, 1.5])
    snapshot.layers[1].a.set([0.1, 0.75])
    expect(weightedSumLine(snapshot, focus)).toBe(' z = Σ w·x + b = 1,250 + 0,250 = 1,500 → probabilité 0,750')
  })

  it.each([
    ['not yet computed for this image', 0],
    ['computed before the weights changed', 0.675],
  ])('adds up what it shows when the forward pass is %s', (_when, z) => {
    const focus = focusRecord(3, { layer: 0, neuron: 1, bias: 0, contributions: Float32Array.from([0.5, 0.175, 0]) })
    const snapshot = makeSnapshot({ sizes: [3, 2, 2], focus })
    snapshot.layers[0].z.set([0, z === 0 ? 0 : 0.7])
    expect(weightedSumLine(snapshot, focus)).toBe(
      ' z = Σ w·x + b = 0,675 + 0,000 = 0,675 (activation pas encore calculée avec ces poids)',
    )
  })
})

/** A snapshot focused on pixel 100 of neuron 3 in layer 0, with the given figures. */
function pickedSnapshot(changes: Partial<Snapshot> & { w?: number; g?: number; v?: number }): Snapshot {
  const { w = 0.5, g = 0.64, v = 0.1, ...rest } = changes
  const focus = focusRecord(784, { neuron: 3, input: 100 })
  focus.weights[100] = w
  focus.gradAccum[100] = g
  focus.velocity[100] = v
  const input = new Float32Array(784)
  input[100] = 0.75
  return makeSnapshot({ focus, input, inBatch: 32, ...rest })
}

describe('the update written out', () => {
  it('computes v′ = μv − η(g/B + λw) and w′ = w + v′ with the setup’s figures', () => {
    const snapshot = pickedSnapshot({})
    snapshot.setup!.config = { ...snapshot.setup!.config, momentum: 0.9, learningRate: 0.01, weightDecay: 0.001 }
    const u = updateWorkings(snapshot)!
    const expectedV = 0.9 * Math.fround(0.1) - 0.01 * (Math.fround(0.64) / 32 + 0.001 * 0.5)
    expect(u.nextVelocity).toBeCloseTo(expectedV, 12)
    expect(u.nextWeight).toBeCloseTo(0.5 + expectedV, 12)
    expect(u.heading).toBe(' Le poids n° 100 (pixel ligne 3, colonne 16 → ce neurone) ')
    expect(workingsRows(u).map((r) => r.value)).toEqual([
      '0,500000',
      '0,7500',
      '0,640000',
      '32',
      '0,100000',
      '0,90 × 0,100000 - 0,0100 × (0,020000 + 0,0010 × 0,5000) = 0,089795',
      '0,589795',
    ])
  })

  it('counts an empty batch as one image and reads a hidden neuron’s input from the layer below', () => {
    const focus = focusRecord(64, { layer: 1, neuron: 0, input: 9 })
    const snapshot = makeSnapshot({ focus, inBatch: 0 })
    snapshot.layers[0].a[9] = 2
    const u = updateWorkings(snapshot)!
    expect(u).toMatchObject({
      batchImages: 1,
      x: 2,
      heading: ' Le poids n° 9 (neurone de la couche 1 10 → ce neurone) ',
    })
  })

  it('shows nothing without a picked input or a setup', () => {
    expect(updateWorkings(makeSnapshot())).toBeNull()
    expect(updateWorkings(pickedSnapshot({ setup: null }))).toBeNull()
  })
})

describe('the update check', () => {
  const run = (snapshots: Snapshot[]) => {
    let record: UpdateCheck | null = null
    let previous: Snapshot | null = null
    for (const s of snapshots) {
      record = nextUpdateCheck(record, previous, s)
      previous = s
    }
    return record
  }

  it('announces in the update phase and completes with the weight of the next batch', () => {
    const accumulating = pickedSnapshot({ phase: { kind: 'backward', layer: 0 }, batch: 4 })
    const update = pickedSnapshot({ phase: { kind: 'update' }, batch: 4 })
    const announced = run([accumulating, update])!
    expect(announced.actual).toBeNull()
    expect(updateCheckText(announced)).toBeNull()
    const after = pickedSnapshot({ phase: { kind: 'select' }, batch: 5, w: announced.expected, inBatch: 0 })
    const check = run([accumulating, update, after])!
    expect(check).toEqual({
      batch: 4,
      before: Math.fround(0.5),
      expected: announced.expected,
      actual: Math.fround(announced.expected),
    })
    expect(updateCheckText(check)).toMatch(
      /^ Mise à jour du batch 5 : w est passé de 0,500000 à (\S+) dans le moteur ; le calcul ci-dessus annonçait \1\. $/,
    )
    // Later snapshots of the same focus keep the completed check on screen.
    expect(
      run([accumulating, update, after, pickedSnapshot({ phase: { kind: 'forward', layer: 0 }, batch: 5 })]),
    ).toEqual(check)
  })

  it('completes nothing when several updates happened in between', () => {
    const update = pickedSnapshot({ phase: { kind: 'update' }, batch: 4 })
    const farther = pickedSnapshot({ phase: { kind: 'select' }, batch: 60, status: 'running' })
    expect(run([update, farther])?.actual).toBeNull()
  })

  it('drops the record when the focus moves', () => {
    const update = pickedSnapshot({ phase: { kind: 'update' }, batch: 4 })
    const moved = pickedSnapshot({ phase: { kind: 'select' }, batch: 5 })
    moved.focus = { ...moved.focus!, input: 101 }
    expect(run([update, moved])).toBeNull()
    const unpicked = pickedSnapshot({ phase: { kind: 'select' }, batch: 5 })
    unpicked.focus = { ...unpicked.focus!, input: -1 }
    expect(run([update, unpicked])).toBeNull()
  })
})
