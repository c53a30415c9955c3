import { describe, expect, it } from 'vitest'
import { experiments } from '@/shared/presets'
import {
  architecturePreview,
  limitPlaceholder,
  HIDDEN_SIZES_ERROR,
  POSITIVE_ERROR,
  experimentChoices,
  formFromExperiment,
  initialTrainForm,
  parameterCount,
  parseHiddenSizes,
  setupFromForm,
  type TrainForm,
} from './trainForm'

function formWith(changes: Partial<TrainForm>): TrainForm {
  return { ...initialTrainForm(), ...changes }
}

function setupOf(form: TrainForm) {
  const result = setupFromForm(form)
  if ('error' in result) throw new Error(`unexpected form error: ${result.error}`)
  return result.setup
}

describe('hidden sizes', () => {
  it.each([
    ['64,; 32', [64, 32]],
    ['  128 ', [128]],
    ['1 512', [1, 512]],
    ['64,,32;;16', [64, 32, 16]],
  ])('reads %j as %j', (text, sizes) => {
    expect(parseHiddenSizes(text)).toEqual(sizes)
  })

  it.each(['', ' , ;', '0', '64, 0', '2.5', '600', '513', 'abc', '64, x', '-4'])(
    'refuses %j with the hidden-layers message',
    (text) => {
      expect(parseHiddenSizes(text)).toBeNull()
      expect(setupFromForm(formWith({ hidden: text }))).toEqual({ error: HIDDEN_SIZES_ERROR })
    },
  )
})

describe('creating a setup from the form', () => {
  it('sends the standard setup for the untouched form', () => {
    const setup = setupOf(initialTrainForm())
    expect(setup).toEqual({
      name: 'Entraînement standard',
      architecture: { inputSize: 784, hidden: [64, 32], outputSize: 10, activation: 'relu' },
      config: { learningRate: 0.01, momentum: 0.9, weightDecay: 0, batchSize: 32, epochs: 10, seed: 42, logEvery: 50 },
      subset: { includeUserDigits: false },
      validationSize: 5000,
    })
    expect('stopAfterBatches' in setup).toBe(false)
  })

  it.each<[string, Partial<TrainForm>]>([
    ['a learning rate of 0', { learningRate: 0 }],
    ['an empty learning rate', { learningRate: '' }],
    ['a batch size of 0', { batchSize: 0 }],
    ['a batch size below 1', { batchSize: 0.6 }],
    ['no epochs', { epochs: 0 }],
    ['an empty epoch count', { epochs: '' }],
  ])('refuses %s with the positivity message', (_, changes) => {
    expect(setupFromForm(formWith(changes))).toEqual({ error: POSITIVE_ERROR })
  })

  it('checks the hidden sizes before the other numbers', () => {
    expect(setupFromForm(formWith({ hidden: '0', learningRate: 0 }))).toEqual({ error: HIDDEN_SIZES_ERROR })
  })

  it('sends momentum as entered, empty fields as 0 and rounds the whole-number fields', () => {
    expect(setupOf(formWith({ momentum: 1.5 })).config.momentum).toBe(1.5)
    expect(setupOf(formWith({ momentum: -1 })).config.momentum).toBe(-1)
    const setup = setupOf(formWith({ momentum: '', weightDecay: '', seed: '', batchSize: 16.6, epochs: 2.4, name: '' }))
    expect(setup.config).toMatchObject({ momentum: 0, weightDecay: 0, seed: 0, batchSize: 17, epochs: 2, logEvery: 50 })
    expect(setup.name).toBe('Entraînement')
  })

  it.each<[TrainForm['limit'], number | undefined]>([
    ['', undefined],
    [0, undefined],
    [-5, undefined],
    // Rounding to 0 would leave no training image at all: treated like 0.
    [0.3, undefined],
    [3.6, 4],
    [500, 500],
  ])('limit %j sends %j', (limit, expected) => {
    expect(setupOf(formWith({ limit })).subset.limit).toBe(expected)
  })
})

describe('parameter count', () => {
  it.each([
    [[64, 32], 52650],
    [[3], 2395],
    [[256, 128], 235146],
    [[], 7850],
  ])('%j hidden gives %d', (hidden, count) => {
    expect(parameterCount(hidden)).toBe(count)
  })
})

describe('starting from an experiment', () => {
  it('offers the experiments that have a setup, numbered, in catalogue order', () => {
    const choices = experimentChoices(experiments)
    expect(choices).toHaveLength(9)
    expect(choices[0]).toEqual({ id: 'aleatoire', label: '1. Un réseau qui n’a rien appris' })
    expect(choices.map((c) => c.id)).not.toContain('dessins')
  })

  it('copies experiment 8 without its class fractions and keeps the digits choice', () => {
    const eight = experiments.find((e) => e.number === 8)!
    const form = formFromExperiment(formWith({ includeUserDigits: true, limit: 700 }), eight)
    expect(form).toMatchObject({
      name: 'Expérience 8 - classes rares',
      hidden: '64, 32',
      epochs: 5,
      limit: '',
      includeUserDigits: true,
    })
    const setup = setupOf(form)
    expect(setup.config.epochs).toBe(5)
    expect(setup.subset).toEqual({ includeUserDigits: true })
  })

  it('copies the limit and architecture of experiment 9', () => {
    const nine = experiments.find((e) => e.number === 9)!
    const form = formFromExperiment(initialTrainForm(), nine)
    expect(form).toMatchObject({ hidden: '256, 128', limit: 1000, batchSize: 16, epochs: 60 })
    expect(setupOf(form).subset.limit).toBe(1000)
  })
})

describe('limit placeholder', () => {
  it.each([
    [60000, 'toutes (55\u202f000)'],
    [6000, 'toutes (1\u202f000)'],
    [undefined, 'toutes'],
  ])('a training file of %s images', (count, text) => {
    expect(limitPlaceholder(count)).toBe(text)
  })
})

describe('architecture preview while typing', () => {
  it.each([
    ['64, 32', { line: '784 → 64 → 32 → 10', parameters: 52650 }],
    ['128', { line: '784 → 128 → 10', parameters: 101770 }],
    ['2.5', null],
    ['', null],
    ['64, 0', null],
    ['600', null],
    ['64, abc', null],
  ])('"%s"', (text, preview) => {
    expect(architecturePreview(text)).toEqual(preview)
  })
})
