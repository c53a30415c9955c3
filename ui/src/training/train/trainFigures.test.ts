import { describe, expect, it } from 'vitest'
import type { HistoryPoint, ModelMeta } from '@/core/types'
import {
  keyFigures,
  paceLabel,
  progressShare,
  runButtonLabel,
  savedMessage,
  saveNameFor,
  trainCurves,
} from './trainFigures'
import { makeSnapshot } from '@/testing/testSnapshot'
import type { Snapshot } from '@/core/types'

// Counts are grouped with the fr-FR narrow no-break space (U+202F).
const figure = (figures: { label: string; value: string }[], label: string) =>
  figures.find((f) => f.label === label)?.value

describe('key figures', () => {
  it('show dashes before any image and at rest', () => {
    const figures = keyFigures(makeSnapshot())
    expect(figures.map((f) => f.label)).toEqual([
      'Epoch',
      'Batch',
      'Image de l’epoch',
      'Images vues',
      'Loss (epoch)',
      'Accuracy (epoch)',
      'Validation',
      'Temps de calcul',
      'Vitesse',
    ])
    expect(figures.map((f) => f.value)).toEqual(['1 / 10', '0 / 1 719', '0 / 55 000', '0', '-', '-', '-', '0,0 s', '-'])
  })

  it('read the running figures while training', () => {
    const snapshot = makeSnapshot({
      status: 'running',
      epoch: 1,
      batch: 1719 + 12,
      cursor: 384,
      samplesSeen: 55384,
      running: { loss: 0.31234, accuracy: 0.9123, seen: 384 },
      epochs: [{ epoch: 0, trainLoss: 0.4, trainAccuracy: 0.9, valLoss: 0.3, valAccuracy: 0.9512, durationMs: 9000 }],
      elapsedMs: 125000,
      imagesPerSecond: 12345.6,
    })
    expect(keyFigures(snapshot).map((f) => f.value)).toEqual([
      '2 / 10',
      '12 / 1 719',
      '384 / 55 000',
      '55 384',
      '0,312',
      '91,2 %',
      '95,1 %',
      '2 min 05 s',
      '12 346 img/s',
    ])
  })

  it('show batch 0 of the epoch and the last epoch at the end', () => {
    const done = makeSnapshot({ status: 'done', phase: { kind: 'done' }, epoch: 10, batch: 17190, samplesSeen: 550000 })
    const figures = keyFigures(done)
    expect(figure(figures, 'Epoch')).toBe('10 / 10')
    expect(figure(figures, 'Batch')).toBe('0 / 1 719')
    expect(progressShare(done)).toBe(1)
  })

  it('read a diverged running loss as such', () => {
    const figures = keyFigures(makeSnapshot({ running: { loss: NaN, accuracy: 0.1, seen: 64 } }))
    expect(figure(figures, 'Loss (epoch)')).toBe('divergée')
    expect(figure(figures, 'Accuracy (epoch)')).toBe('10,0 %')
  })

  it('hold each figure as wide as the widest value of the training, and of a resumed one past its plan', () => {
    const widest = (snapshot: Snapshot) => keyFigures(snapshot).map((f) => f.widest)
    expect(widest(makeSnapshot())).toEqual([
      '10 / 10',
      '1 719 / 1 719',
      '55 000 / 55 000',
      '550 000',
      'divergée',
      '100,0 %',
      '100,0 %',
      '99 min 59 s',
      '999 999 img/s',
    ])
    // Past what is held, the value itself: it is never cut.
    const beyond = widest(
      makeSnapshot({
        status: 'running',
        samplesSeen: 1234567,
        running: { loss: 12345.678, accuracy: 0.1, seen: 64 },
        elapsedMs: 6_000_000,
        imagesPerSecond: 1_234_567,
      }),
    )
    expect([3, 4, 7, 8].map((i) => beyond[i])).toEqual(['1 234 567', '12345,678', '100 min 00 s', '1 234 567 img/s'])
  })

  it('never divide by a zero batch count or a zero total', () => {
    const empty = makeSnapshot({ batchesPerEpoch: 0, batch: 3, totalSamples: 0 })
    expect(figure(keyFigures(empty), 'Batch')).toBe('0 / 0')
    expect(progressShare(empty)).toBe(0)
  })
})

describe('controls', () => {
  it.each([
    [2.5, '3 image(s)/s'],
    [0.5, '0,5 image(s)/s'],
    [4, '4 image(s)/s'],
    [200, '200 image(s)/s'],
  ])('pace %d reads %s', (pace, label) => {
    expect(paceLabel(pace)).toBe(label)
  })

  it('names the run button by state', () => {
    expect(runButtonLabel(makeSnapshot())).toBe('Lancer')
    expect(runButtonLabel(makeSnapshot({ samplesSeen: 1 }))).toBe('Reprendre')
    expect(runButtonLabel(makeSnapshot({ status: 'running', samplesSeen: 1 }))).toBe('Pause')
  })
})

describe('curves', () => {
  it('place history points at samplesSeen / epochSize and epoch values at epoch + 1', () => {
    const point = (samplesSeen: number, loss: number, accuracy: number): HistoryPoint => ({
      epoch: 0,
      batch: 0,
      samplesSeen,
      loss,
      accuracy,
      gradNorm: [],
      tracked: [],
      elapsedMs: 0,
    })
    const snapshot = makeSnapshot({
      epochSize: 1000,
      epochs: [
        { epoch: 0, trainLoss: 1, trainAccuracy: 0.5, valLoss: 0.8, valAccuracy: 0.7, durationMs: 1 },
        { epoch: 1, trainLoss: 1, trainAccuracy: 0.5, valLoss: null, valAccuracy: null, durationMs: 1 },
      ],
    })
    const curves = trainCurves([point(500, 2, 0.3), point(1500, 1, 0.6)], snapshot)
    expect(curves.loss[0].points).toEqual([
      { x: 0.5, y: 2 },
      { x: 1.5, y: 1 },
    ])
    expect(curves.loss[1]).toMatchObject({ color: '#fbbf24', dots: true, points: [{ x: 1, y: 0.8 }] })
    expect(curves.accuracy[1].points).toEqual([{ x: 1, y: 0.7 }])
    // An epoch size of 0 (no trainer) counts as 1 rather than dividing by zero.
    expect(trainCurves([point(3, 1, 1)], makeSnapshot({ epochSize: 0 })).loss[0].points[0].x).toBe(3)
  })
})

describe('saving', () => {
  it('picks the name from the field, then the setup, then a generic one', () => {
    expect(saveNameFor('Mon modèle', 'Entraînement standard')).toBe('Mon modèle')
    expect(saveNameFor('', 'Entraînement standard')).toBe('Entraînement standard')
    expect(saveNameFor('', null)).toBe('Modèle')
  })

  it('reports the test accuracy when the saved model has one', () => {
    const meta = { test: { accuracy: 0.9734, loss: 0.1, confusion: [], count: 10000 } } as unknown as ModelMeta
    expect(savedMessage('A', meta)).toBe('Modèle « A » sauvegardé (97,3 % sur le test).')
    expect(savedMessage('A', null)).toBe('Modèle « A » sauvegardé ().')
  })
})
