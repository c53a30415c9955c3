import { describe, expect, it } from 'vitest'
import type { EpochRecord, HistoryPoint, ModelMeta } from '@/core/types'
import {
  chooseEpochs,
  epochDescription,
  historyCharts,
  historySources,
  imagesMarker,
  imagesToEpochs,
  nearestCheckpoint,
  trackedWeightName,
  type EpochChoice,
} from './historyLogic'
import { makeSnapshot } from '@/testing/testSnapshot'

const record = (epoch: number, valAccuracy: number | null = 0.9): EpochRecord => ({
  epoch,
  trainLoss: 0.5,
  trainAccuracy: 0.875,
  valLoss: valAccuracy === null ? null : 0.6,
  valAccuracy,
  durationMs: 10,
})
const point = (samplesSeen: number, gradNorm = [1, 2, 3]): HistoryPoint => ({
  epoch: 0,
  batch: 0,
  samplesSeen,
  loss: 1,
  accuracy: 0.5,
  gradNorm,
  tracked: [0.1, -0.2],
  elapsedMs: 0,
})
const storedMeta = {
  training: {
    epochs: [record(0), record(1)],
    tracked: [{ layer: 0, neuron: 1, input: 30 }],
    trainSamples: 3000,
    history: [],
  },
} as unknown as ModelMeta

describe('history sources', () => {
  it('takes the snapshot’s records when it has some, the loaded model’s otherwise', () => {
    const live = historySources(
      makeSnapshot({ epochs: [record(0)], epochSize: 55000, checkpointEpochs: [0, 1] }),
      storedMeta,
      [],
    )
    expect(live).toMatchObject({ imagesPerEpoch: 55000, checkpoints: [0, 1], hasData: true })
    expect(live.epochs).toHaveLength(1)
    // A loaded model: the engine's snapshot has no epoch records and no epoch size.
    const loaded = historySources(makeSnapshot({ epochs: [], tracked: [], epochSize: 0 }), storedMeta, [point(1000)])
    expect(loaded.epochs).toHaveLength(2)
    expect(loaded.tracked).toEqual([{ layer: 0, neuron: 1, input: 30 }])
    expect(loaded.imagesPerEpoch).toBe(3000)
    expect(imagesMarker(2, loaded.imagesPerEpoch)).toBe(6)
    expect(imagesToEpochs(6.2, loaded.imagesPerEpoch)).toBeCloseTo(2.0667, 3)
  })

  it('has no data for a fresh network although checkpoint 0 exists', () => {
    const fresh = historySources(makeSnapshot({ epochs: [], checkpointEpochs: [0] }), null, [])
    expect(fresh.hasData).toBe(false)
    expect(historySources(null, null, []).sizes).toEqual([])
    expect(imagesToEpochs(3, 0)).toBeNull()
    expect(imagesMarker(3, 0)).toBeNull()
  })
})

describe('charts', () => {
  it('puts epoch k at x = k + 1, skips missing validation values, and names layers and tracked weights', () => {
    const sources = historySources(
      makeSnapshot({ epochs: [record(0), record(1, null)], tracked: [{ layer: 2, neuron: 3, input: 7 }] }),
      null,
      [point(2000), point(4500, [4])],
    )
    const charts = historyCharts(sources)
    expect(charts.lossEpoch[0].points.map((p) => p.x)).toEqual([1, 2])
    expect(charts.lossEpoch[1].points).toEqual([{ x: 1, y: 0.6 }])
    expect(charts.lossImages[0].points.map((p) => p.x)).toEqual([2, 4.5])
    expect(charts.gradients.map((s) => [s.name, s.color])).toEqual([
      ['couche 1', '#38bdf8'],
      ['couche 2', '#f97316'],
      ['sortie', '#fbbf24'],
    ])
    // The second point measured one layer only: the missing ones read 0.
    expect(charts.gradients[2].points.map((p) => p.y)).toEqual([3, 0])
    expect(charts.tracked.map((s) => s.name)).toEqual(['sortie n3 ← c2 n7'])
  })

  it.each([
    [{ layer: 0, neuron: 5, input: 30 }, [784, 64, 32, 10], 'c1 n5 ← pixel (2, 1)'],
    [{ layer: 1, neuron: 0, input: 63 }, [784, 64, 32, 10], 'c2 n0 ← c1 n63'],
    [{ layer: 2, neuron: 9, input: 31 }, [784, 64, 32, 10], 'sortie n9 ← c2 n31'],
    [{ layer: 0, neuron: 4, input: 783 }, [784, 10], 'sortie n4 ← pixel (27, 27)'],
    [{ layer: 0, neuron: 4, input: 0 }, [], 'sortie n4 ← pixel (0, 0)'],
  ])('names tracked weight %j of %j "%s"', (weight, sizes, name) => {
    expect(trackedWeightName(weight, sizes.length)).toBe(name)
  })
})

describe('epoch choice', () => {
  const start: EpochChoice = { a: 0, b: 0, pinned: false }

  it('lets B follow each new checkpoint while A stays, until the learner moves B', () => {
    let choice = chooseEpochs(null, [0], start)
    let previous = [0]
    for (let n = 1; n <= 4; n++) {
      const list = Array.from({ length: n + 1 }, (_, k) => k)
      choice = chooseEpochs(previous, list, choice)
      previous = list
      expect(choice).toEqual({ a: 0, b: n, pinned: false })
    }
    // The learner puts B on 4 (already the newest): it stays there when 5 arrives.
    choice = { ...choice, b: 4, pinned: true }
    choice = chooseEpochs(previous, [0, 1, 2, 3, 4, 5], choice)
    expect(choice).toMatchObject({ a: 0, b: 4 })
  })

  it('starts over for a new network whose list lacks A and B, and ignores empty lists', () => {
    const moved = { a: 2, b: 7, pinned: true }
    expect(chooseEpochs([0, 1, 2, 3, 4, 5, 6, 7], [0], moved)).toEqual({ a: 0, b: 0, pinned: false })
    expect(chooseEpochs([0, 1], [], moved)).toBe(moved)
    // After an empty list, A goes to the first epoch even when it is listed.
    expect(chooseEpochs([], [0, 1, 2], { a: 1, b: 1, pinned: false })).toEqual({ a: 0, b: 1, pinned: false })
  })

  it.each([
    [3.4, 3],
    [3.5, 3],
    [3.6, 4],
    [-2, 0],
    [99, 5],
  ])('a click at x = %s picks checkpoint %s', (x, epoch) => {
    expect(nearestCheckpoint([0, 1, 2, 3, 4, 5], x)).toBe(epoch)
  })

  it('picks nothing without checkpoints', () => {
    expect(nearestCheckpoint([], 2)).toBeNull()
  })

  it('describes epochs from their records', () => {
    const epochs = [record(0), record(1, null)]
    expect(epochDescription(0, epochs)).toBe('initialisation aléatoire, avant toute image')
    expect(epochDescription(1, epochs)).toBe('après 1 epoch(s) : entraînement 87,5 %, validation 90,0 %')
    expect(epochDescription(2, epochs)).toBe('après 2 epoch(s) : entraînement 87,5 %')
    expect(epochDescription(3, epochs)).toBe('après 3 epoch(s)')
  })
})
