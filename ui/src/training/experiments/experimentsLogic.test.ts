import { describe, expect, it, vi } from 'vitest'
import { formatCount } from '@/core/format'
import type { Snapshot } from '@/core/types'
import { experiments, experimentById } from '@/shared/presets'
import {
  bestRecord,
  isLive,
  liveExperiment,
  mainButtonLabel,
  networkChanged,
  plainNumber,
  resultFigures,
  settingsLine,
  statusText,
} from './experimentsLogic'
import { MNIST_MISSING, launchExperiment, type LaunchActions } from './experimentLaunch'
import { epochRecord, snapshotOf } from '@/testing/experimentsTestSnapshot'

const exp = (id: string) => experimentById(id)!

describe('settings line', () => {
  it.each([
    ['aleatoire', 'réseau 784 → 64 → 32 → 10 · learning rate 0.01 · momentum 0.9 · batch 32 · 10 epochs'],
    ['lr-faible', 'réseau 784 → 64 → 32 → 10 · learning rate 0.0001 · momentum 0 · batch 32 · 3 epochs'],
    ['lr-eleve', 'réseau 784 → 64 → 32 → 10 · learning rate 1 · momentum 0.9 · batch 32 · 2 epochs'],
    ['petit', 'réseau 784 → 3 → 10 · learning rate 0.01 · momentum 0.9 · batch 32 · 5 epochs'],
    [
      'surapprentissage',
      `réseau 784 → 256 → 128 → 10 · learning rate 0.01 · momentum 0.9 · batch 16 · 60 epochs · ${formatCount(1000)} images`,
    ],
    [
      'quelques-batches',
      'réseau 784 → 64 → 32 → 10 · learning rate 0.01 · momentum 0.9 · batch 32 · 10 epochs · arrêt après 20 batches',
    ],
  ])('of %s', (id, line) => {
    expect(settingsLine(exp(id).setup!)).toBe(line)
  })

  it('never writes numbers in exponent form', () => {
    expect(plainNumber(1e-7)).toBe('0.0000001')
    expect(plainNumber(0.0001)).toBe('0.0001')
  })
})

describe('live experiment', () => {
  it('follows the name of the engine setup, whoever created it', () => {
    const name = exp('petit').setup!.name
    expect(liveExperiment(experiments, name)?.number).toBe(6)
    expect(liveExperiment(experiments, 'Entraînement standard')).toBeNull()
    expect(liveExperiment(experiments, null)).toBeNull()
    expect(isLive(exp('petit'), name)).toBe(true)
    expect(isLive(exp('dessins'), name)).toBe(false)
  })

  it('sees a new network in a new name, a restarted trainer or a load, not in training progress', () => {
    const one = exp('aleatoire').setup!
    const at = (status: Snapshot['status'], samplesSeen: number, setup = one) =>
      snapshotOf(setup, { status, samplesSeen })
    expect(networkChanged(at('running', 320), at('running', 640))).toBe(false)
    expect(networkChanged(at('paused', 640), at('done', 640))).toBe(false)
    expect(networkChanged(at('done', 640), at('idle', 0))).toBe(true)
    expect(networkChanged(at('paused', 640), at('paused', 32))).toBe(true)
    expect(networkChanged(at('idle', 0), at('idle', 0, exp('petit').setup!))).toBe(true)
    expect(networkChanged(at('done', 640), snapshotOf(null, { status: 'done' }))).toBe(true)
    expect(networkChanged(null, null)).toBe(false)
  })

  it('names the status in French, empty without a snapshot', () => {
    expect(statusText(null)).toBe('')
    expect(statusText(snapshotOf(null, { status: 'paused' }))).toBe('en pause')
  })

  it.each([
    ['dessins', false, 'Aller à « Mes chiffres » →'],
    ['complet', true, 'Relancer'],
    ['complet', false, 'Lancer l’expérience'],
  ])('main button of %s (live %s)', (id, live, label) => {
    expect(mainButtonLabel(exp(id), live)).toBe(label)
  })
})

describe('result figures', () => {
  it('shows an untrained network with dashes and 0 / 10 epochs', () => {
    const figures = resultFigures(snapshotOf(exp('aleatoire').setup))
    expect(figures).toEqual([
      { label: 'État', value: 'prêt, pas encore entraîné' },
      { label: 'Epochs', value: '0 / 10' },
      { label: 'Accuracy entraînement', value: '-' },
      { label: 'Accuracy validation', value: '-' },
      { label: 'Loss entr. / valid.', value: '- / -' },
      { label: 'Mises à jour', value: '0', detail: '0 images vues' },
    ])
  })

  it('reads the last record, the best validation loss and the running epoch', () => {
    const snapshot = snapshotOf(exp('complet').setup, {
      status: 'running',
      batch: 3500,
      samplesSeen: 112000,
      running: { loss: 0.25, accuracy: 0.93, seen: 64 },
      epochs: [
        epochRecord(0, 0.3),
        epochRecord(1, 0.2),
        epochRecord(2, 0.2, { trainAccuracy: 0.975, trainLoss: 0.08, valAccuracy: null }),
      ],
    })
    const byLabel = Object.fromEntries(resultFigures(snapshot).map((f) => [f.label, f]))
    expect(byLabel['Epochs'].value).toBe('3 / 10')
    expect(byLabel['Accuracy entraînement'].value).toBe('97,5 %')
    expect(byLabel['Accuracy validation'].value).toBe('-')
    expect(byLabel['Loss entr. / valid.'].value).toBe('0,080 / 0,200')
    expect(byLabel['Loss valid. minimale'].value).toBe('0,200 (epoch 2)')
    expect(byLabel['Mises à jour']).toEqual({
      label: 'Mises à jour',
      value: formatCount(3500),
      detail: `${formatCount(112000)} images vues`,
    })
    expect(byLabel['Epoch en cours']).toEqual({ label: 'Epoch en cours', value: '93,0 %', detail: 'loss 0,250' })
  })

  it('skips records without a validation loss when looking for the best', () => {
    expect(bestRecord([epochRecord(0, null), epochRecord(1, NaN)])).toBeNull()
    expect(bestRecord([epochRecord(0, null), epochRecord(1, 0.4), epochRecord(2, 0.1)])?.epoch).toBe(2)
  })
})

describe('launching', () => {
  function actions(mnistLoaded: boolean) {
    const calls: string[] = []
    const act: LaunchActions = {
      mnistLoaded: () => mnistLoaded,
      navigate: vi.fn((v) => calls.push(`navigate ${v}`)),
      setupTraining: vi.fn((s) => calls.push(`setup ${s.name}`)),
      runTraining: vi.fn((m, ips) => calls.push(`run ${m} ${ips}`)),
      clearTestResult: vi.fn(() => calls.push('clear')),
    }
    return { act, calls }
  }

  it('refuses every training experiment before MNIST is loaded and sends nothing', () => {
    for (const e of experiments.filter((x) => x.setup)) {
      const { act, calls } = actions(false)
      expect(launchExperiment(e, act)).toBe(MNIST_MISSING)
      expect(calls).toEqual([])
    }
  })

  it('moves to the learner’s digits for experiment 10, even without MNIST', () => {
    const { act, calls } = actions(false)
    expect(launchExperiment(exp('dessins'), act)).toBe('')
    expect(calls).toEqual(['navigate mes-chiffres'])
  })

  it('sets up experiment 1 without training, and runs experiment 2 at full speed', () => {
    const one = actions(true)
    launchExperiment(exp('aleatoire'), one.act)
    expect(one.calls).toEqual(['clear', 'setup Expérience 1 - réseau aléatoire', 'navigate entrainement'])
    const two = actions(true)
    launchExperiment(exp('quelques-batches'), two.act)
    expect(two.calls).toEqual(['clear', 'setup Expérience 2 - quelques batches', 'run fast 5', 'navigate entrainement'])
  })
})
