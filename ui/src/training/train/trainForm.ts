// The training form: its fields, how they become a TrainingSetup, and how a guided experiment
// fills them. Everything here is plain data so that the rules can be checked without a page.
import { formatCount } from '@/core/format'
import { IMAGE_PIXELS, type Activation, type TrainingSetup } from '@/core/types'
import { defaultConfig, standardSetup, type ExperimentRecord } from '@/shared/presets'

/** Number fields hold '' while empty (what a cleared number input gives). */
export type NumberField = number | ''

export interface TrainForm {
  name: string
  hidden: string
  activation: Activation
  learningRate: NumberField
  momentum: NumberField
  weightDecay: NumberField
  batchSize: NumberField
  epochs: NumberField
  seed: NumberField
  limit: NumberField
  includeUserDigits: boolean
}

export const HIDDEN_SIZES_ERROR = 'Couches cachées : des entiers entre 1 et 512, séparés par des virgules (ex. 64, 32).'
export const POSITIVE_ERROR = 'Learning rate, taille de batch et nombre d’epochs doivent être positifs.'

export const MAX_HIDDEN_SIZE = 512
const OUTPUT_SIZE = 10
const VALIDATION_SIZE = 5000

export function initialTrainForm(): TrainForm {
  const { architecture, config } = standardSetup
  return {
    name: standardSetup.name,
    hidden: architecture.hidden.join(', '),
    activation: architecture.activation,
    learningRate: config.learningRate,
    momentum: config.momentum,
    weightDecay: config.weightDecay,
    batchSize: config.batchSize,
    epochs: config.epochs,
    seed: config.seed,
    limit: '',
    includeUserDigits: false,
  }
}

/** The pieces of the hidden-layers text read as numbers (NaN for a piece that is not one). */
export function splitHiddenSizes(text: string): number[] {
  return text
    .split(/[,;\s]+/)
    .filter((piece) => piece !== '')
    .map((piece) => Number(piece))
}

/** The hidden sizes, or null when the text is empty or holds anything but whole numbers 1–512. */
export function parseHiddenSizes(text: string): number[] | null {
  const sizes = splitHiddenSizes(text)
  const valid = sizes.length > 0 && sizes.every((n) => Number.isInteger(n) && n >= 1 && n <= MAX_HIDDEN_SIZE)
  return valid ? sizes : null
}

/** Weights and biases of a fully connected 784 → hidden → 10 network. */
export function parameterCount(hidden: readonly number[]): number {
  const sizes = [IMAGE_PIXELS, ...hidden, OUTPUT_SIZE]
  let count = 0
  for (let k = 0; k + 1 < sizes.length; k++) count += sizes[k] * sizes[k + 1] + sizes[k + 1]
  return count
}

/**
 * The architecture line shown while the learner types, or null while the hidden sizes are not
 * ones "Créer ce réseau" would take: the preview never shows a network that cannot be built.
 */
export function architecturePreview(text: string): { line: string; parameters: number } | null {
  const hidden = parseHiddenSizes(text)
  if (!hidden) return null
  return { line: [IMAGE_PIXELS, ...hidden, OUTPUT_SIZE].join(' → '), parameters: parameterCount(hidden) }
}

function finiteOrZero(value: NumberField): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0
}

/** "toutes (55 000)": the images an epoch holds without a limit, once the data are known. */
export function limitPlaceholder(trainCount: number | null | undefined): string {
  return trainCount ? `toutes (${formatCount(Math.max(0, trainCount - VALIDATION_SIZE))})` : 'toutes'
}

/**
 * A limit that rounds to a whole number of at least 1, or none. A limit that rounds to 0 would
 * leave the engine with no training image, so it counts as no limit, like 0 itself.
 */
export function roundedLimit(limit: NumberField): number | undefined {
  if (typeof limit !== 'number' || !Number.isFinite(limit) || limit <= 0) return undefined
  const whole = Math.round(limit)
  return whole >= 1 ? whole : undefined
}

export type FormResult = { setup: TrainingSetup } | { error: string }

/** Validates the form and builds the setup to send; the first failing rule gives the message. */
export function setupFromForm(form: TrainForm): FormResult {
  const hidden = parseHiddenSizes(form.hidden)
  if (!hidden) return { error: HIDDEN_SIZES_ERROR }
  const positive = (v: NumberField, min: number, strict: boolean) =>
    typeof v === 'number' && Number.isFinite(v) && (strict ? v > min : v >= min)
  if (
    !positive(form.learningRate, 0, true) ||
    !positive(form.batchSize, 1, false) ||
    !positive(form.epochs, 1, false)
  ) {
    return { error: POSITIVE_ERROR }
  }
  const limit = roundedLimit(form.limit)
  const setup: TrainingSetup = {
    name: form.name || 'Entraînement',
    architecture: { inputSize: IMAGE_PIXELS, hidden, outputSize: OUTPUT_SIZE, activation: form.activation },
    config: {
      ...defaultConfig,
      learningRate: form.learningRate as number,
      // Not validated on purpose: the learner may try a momentum of 1.5 and watch it diverge.
      // Only a missing value becomes 0, since JSON cannot carry NaN to the engine.
      momentum: finiteOrZero(form.momentum),
      weightDecay: finiteOrZero(form.weightDecay),
      batchSize: Math.round(form.batchSize as number),
      epochs: Math.round(form.epochs as number),
      seed: Math.round(finiteOrZero(form.seed)),
    },
    subset: { ...(limit !== undefined ? { limit } : {}), includeUserDigits: form.includeUserDigits },
    validationSize: VALIDATION_SIZE,
  }
  return { setup }
}

/** The experiments offered as starting points: those that have a setup, in catalogue order. */
export function experimentChoices(catalogue: readonly ExperimentRecord[]): { id: string; label: string }[] {
  return catalogue.filter((e) => e.setup).map((e) => ({ id: e.id, label: `${e.number}. ${e.title}` }))
}

/**
 * The form with an experiment's settings copied in. Class fractions, a batch limit and another
 * validation size are not form fields and are not carried over; the digits choice is kept.
 */
export function formFromExperiment(form: TrainForm, experiment: ExperimentRecord): TrainForm {
  const setup = experiment.setup
  if (!setup) return form
  const { architecture, config } = setup
  return {
    ...form,
    name: setup.name,
    hidden: architecture.hidden.join(', '),
    activation: architecture.activation,
    learningRate: config.learningRate,
    momentum: config.momentum,
    weightDecay: config.weightDecay,
    batchSize: config.batchSize,
    epochs: config.epochs,
    seed: config.seed,
    limit: setup.subset.limit ?? '',
  }
}
