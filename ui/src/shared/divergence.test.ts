import { describe, expect, it } from 'vitest'
import type { HistoryPoint } from '@/core/types'
import { makeSnapshot } from '@/testing/testSnapshot'
import { answerDiverged, divergenceText, snapshotDiverged } from './divergence'

describe('a diverged run', () => {
  const epoch = { epoch: 0, trainLoss: 0.4, trainAccuracy: 0.9, valLoss: 0.3, valAccuracy: 0.1, durationMs: 9 }
  const point = (loss: number) => ({ loss }) as HistoryPoint
  const running = (loss: number, seen = 64) => ({ loss, accuracy: 0.1, seen })

  it.each<[string, Parameters<typeof makeSnapshot>[0], HistoryPoint[], boolean]>([
    ['all finite', { running: running(2.3), epochs: [epoch] }, [point(2.3)], false],
    ['running loss NaN', { running: running(NaN) }, [], true],
    ['running loss of an epoch with no image yet', { running: running(NaN, 0) }, [], false],
    ['newest history point infinite', {}, [point(2.3), point(Infinity)], true],
    ['validation loss NaN', { epochs: [epoch, { ...epoch, epoch: 1, valLoss: NaN }] }, [], true],
    ['training loss -Infinity', { epochs: [{ ...epoch, trainLoss: -Infinity }] }, [], true],
    ['no validation set', { epochs: [{ ...epoch, valLoss: null, valAccuracy: null }] }, [], false],
  ])('%s', (_name, changes, history, diverged) => {
    expect(snapshotDiverged(makeSnapshot(changes), history)).toBe(diverged)
  })

  it('shows in an answer whose probabilities are not all finite', () => {
    expect([null, new Float32Array([0.2, 0.8]), new Float32Array([NaN, 0.5])].map(answerDiverged)).toEqual([
      false,
      false,
      true,
    ])
  })
})

describe('what the learner is told about a run', () => {
  const point = (loss: number) => ({ loss }) as HistoryPoint
  const epoch = (trainLoss: number) => ({
    epoch: 0,
    trainLoss,
    trainAccuracy: 0.1,
    valLoss: 5,
    valAccuracy: 0.1,
    durationMs: 1,
  })

  it.each<[string, HistoryPoint[], ReturnType<typeof epoch>[], string | null]>([
    ['a loss that is no longer a number', [point(7), point(NaN)], [], 'La loss a divergé'],
    ['a newest mean loss past twice chance (4,605)', [point(2.3), point(4.7)], [], 'bien au-dessus de celle du hasard'],
    ['an epoch loss past it, before any history point', [], [epoch(6.1)], 'bien au-dessus de celle du hasard'],
    ['a high loss that came back down', [point(9), point(4.5)], [epoch(6.1)], null],
    ['an untrained network’s loss, near chance', [point(2.31)], [], null],
  ])('%s', (_name, history, epochs, text) => {
    const told = divergenceText(epochs, history)
    if (text === null) expect(told).toBeNull()
    else expect(told).toContain(text)
  })
})
