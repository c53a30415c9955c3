import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import type { Architecture } from '@/core/types'
import { copySetup, defaultConfig, experimentById, experiments, standardSetup } from './presets'

function parameterCount(a: Architecture): number {
  const sizes = [a.inputSize, ...a.hidden, a.outputSize]
  let total = 0
  for (let i = 1; i < sizes.length; i++) total += sizes[i - 1] * sizes[i] + sizes[i]
  return total
}

describe('standard setup', () => {
  it("starts from the engine's own training defaults, field for field", () => {
    const header = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../../engine/core/trainer.h'), 'utf8')
    const struct = /struct TrainingConfig \{([^}]*)\}/.exec(header)?.[1] ?? ''
    const engineDefaults = Object.fromEntries(
      [...struct.matchAll(/(\w+) = ([-\d.e]+);/g)].map(([, name, value]) => [name, Number(value)]),
    )
    expect(Object.keys(engineDefaults)).toHaveLength(7)
    expect(defaultConfig).toEqual(engineDefaults)
  })

  it('holds the standard network and configuration', () => {
    expect(standardSetup).toEqual({
      name: 'Entraînement standard',
      architecture: { inputSize: 784, hidden: [64, 32], outputSize: 10, activation: 'relu' },
      config: {
        learningRate: 0.01,
        momentum: 0.9,
        weightDecay: 0,
        batchSize: 32,
        epochs: 10,
        seed: 42,
        logEvery: 50,
      },
      subset: {},
      validationSize: 5000,
    })
    expect(parameterCount(standardSetup.architecture)).toBe(52650)
  })
})

describe('experiments', () => {
  it('are numbered 1 to 10 with unique ids and unique setup names', () => {
    expect(experiments.map((e) => e.number)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])
    expect(new Set(experiments.map((e) => e.id)).size).toBe(10)
    const names = experiments.flatMap((e) => (e.setup ? [e.setup.name] : []))
    expect(new Set([...names, standardSetup.name]).size).toBe(10)
  })

  // Each experiment differs from the standard setup only where it says so.
  const differences: [string, object, number][] = [
    ['aleatoire', {}, 52650],
    ['quelques-batches', { stopAfterBatches: 20, config: { logEvery: 1 } }, 52650],
    ['complet', {}, 52650],
    ['lr-eleve', { config: { learningRate: 1, epochs: 2 } }, 52650],
    ['lr-faible', { config: { learningRate: 0.0001, momentum: 0, epochs: 3 } }, 52650],
    ['petit', { architecture: { hidden: [3] }, config: { epochs: 5 } }, 2395],
    ['incomplet', { subset: { limit: 500 }, config: { epochs: 30 } }, 52650],
    [
      'desequilibre',
      {
        subset: { classFractions: [1, 1, 1, 0.01, 1, 0.01, 1, 1, 0.01, 1] },
        config: { epochs: 5 },
      },
      52650,
    ],
    [
      'surapprentissage',
      {
        architecture: { hidden: [256, 128] },
        subset: { limit: 1000 },
        config: { epochs: 60, batchSize: 16 },
      },
      235146,
    ],
  ]
  it.each(differences)('%s keeps every standard value it does not change', (id, diff, params) => {
    const setup = experimentById(id)!.setup!
    const d = diff as { architecture?: object; config?: object; subset?: object; stopAfterBatches?: number }
    const expected = {
      ...standardSetup,
      name: setup.name,
      architecture: { ...standardSetup.architecture, ...d.architecture },
      config: { ...standardSetup.config, ...d.config },
      subset: d.subset ?? {},
      ...(d.stopAfterBatches ? { stopAfterBatches: d.stopAfterBatches } : {}),
    }
    expect(setup).toEqual(expected)
    expect(setup.config.seed).toBe(42)
    expect(parameterCount(setup.architecture)).toBe(params)
  })

  it('names the setups and actions as the experiments view recognises them', () => {
    expect(experiments.map((e) => [e.setup?.name ?? null, e.action])).toEqual([
      ['Expérience 1 - réseau aléatoire', 'none'],
      ['Expérience 2 - quelques batches', 'fast'],
      ['Expérience 3 - entraînement complet', 'fast'],
      ['Expérience 4 - learning rate 1', 'fast'],
      ['Expérience 5 - learning rate 0,0001', 'fast'],
      ['Expérience 6 - trois neurones', 'fast'],
      ['Expérience 7 - 500 images', 'fast'],
      ['Expérience 8 - classes rares', 'fast'],
      ['Expérience 9 - surapprentissage', 'fast'],
      [null, 'user-digits'],
    ])
  })

  it('carry their texts with typographic apostrophes and no stray non-breaking spaces', () => {
    for (const e of experiments) {
      const texts = [e.title, e.question, e.explanation, ...e.protocol, ...e.observe]
      expect(e.protocol.length).toBeGreaterThan(0)
      expect(e.observe).toHaveLength(3)
      for (const t of texts) {
        expect(t).not.toMatch(/['\u00a0\u202f]/)
        expect(t.trim()).toBe(t)
      }
    }
  })

  it('share no objects with the standard setup or with each other', () => {
    const copy = copySetup(standardSetup)
    copy.architecture.hidden.push(7)
    copy.config.epochs = 99
    const six = experimentById('petit')!.setup!
    six.architecture.hidden.push(1)
    try {
      expect(standardSetup.architecture.hidden).toEqual([64, 32])
      expect(standardSetup.config.epochs).toBe(10)
      expect(experimentById('complet')!.setup!.architecture.hidden).toEqual([64, 32])
    } finally {
      six.architecture.hidden.pop()
    }
  })
})
