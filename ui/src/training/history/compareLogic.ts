// Comparing the engine's network with a saved model, from what the model file holds: its
// curves laid over the history charts, each digit's test accuracy, the two test matrices and
// their difference, and the settings that differ. What the file lacks is said, never guessed.
import { formatDecimal, formatPercent } from '@/core/format'
import type { Architecture, Evaluation, ModelMeta, SubsetRecord, TrainingConfig } from '@/core/types'
import { historyCharts, type HistoryCharts, type HistorySources } from './historyLogic'
import { digitAccuracies } from './digitProgress'

/** The saved model's colour on every chart and bar, beside the current network's own. */
export const COMPARED_COLOUR = '#e879f9'
export const CURRENT_COLOUR = '#38bdf8'

export const CURRENT_LABEL = 'actuel'

export function comparedLabel(name: string): string {
  return `« ${name} »`
}

function sizesOf(architecture: Architecture | undefined): number[] {
  return architecture ? [architecture.inputSize, ...(architecture.hidden ?? []), architecture.outputSize] : []
}

/** The saved model's curves as history sources; null when the file holds no training record. */
export function comparedSources(meta: ModelMeta): HistorySources | null {
  const training = meta.training
  if (!training) return null
  const epochs = training.epochs ?? []
  const history = training.history ?? []
  return {
    epochs,
    tracked: training.tracked ?? [],
    history,
    sizes: sizesOf(meta.architecture),
    checkpoints: [],
    imagesPerEpoch: training.trainSamples ?? 0,
    hasData: epochs.length > 0 || history.length > 0,
  }
}

/**
 * The six charts with the saved model's series added, dashed in its own colour; every
 * series' name ends with the network it belongs to, so the legend names both.
 */
export function overlayCharts(current: HistoryCharts, compared: HistorySources | null, name: string): HistoryCharts {
  if (!compared) return current
  const theirs = historyCharts(compared)
  const result = {} as HistoryCharts
  for (const key of Object.keys(current) as (keyof HistoryCharts)[]) {
    result[key] = [
      ...current[key].map((s) => ({ ...s, name: `${s.name} (${CURRENT_LABEL})` })),
      ...theirs[key].map((s) => ({
        ...s,
        name: `${s.name} (${comparedLabel(name)})`,
        color: COMPARED_COLOUR,
        dashed: true,
      })),
    ]
  }
  return result
}

export interface DigitPair {
  digit: number
  current: number | null
  compared: number | null
  /** current − compared, or null when either is missing. */
  difference: number | null
  differenceText: string
}

/** "+1,2 pt" / "-0,4 pt" / "0,0 pt": a difference of accuracies in percentage points. */
export function pointsText(difference: number | null): string {
  if (difference === null) return '-'
  const text = formatDecimal(Math.abs(difference) * 100, 1)
  if (text === '0,0') return '0,0 pt'
  return `${difference > 0 ? '+' : '-'}${text} pt`
}

export function digitPairs(current: Evaluation | null, compared: Evaluation | null): DigitPair[] {
  const mine = current ? digitAccuracies(current.confusion) : []
  const theirs = compared ? digitAccuracies(compared.confusion) : []
  return Array.from({ length: 10 }, (_, digit) => {
    const a = mine[digit] ?? null
    const b = theirs[digit] ?? null
    const difference = a === null || b === null ? null : a - b
    return { digit, current: a, compared: b, difference, differenceText: pointsText(difference) }
  })
}

export interface DifferenceCell {
  predicted: number
  /** current count − compared count. */
  delta: number
  text: string
  tooltip: string
  /** Which network does better on that cell: more on the diagonal, fewer elsewhere. */
  better: 'current' | 'compared' | null
  background: string | null
}

export interface DifferenceRow {
  real: number
  cells: DifferenceCell[]
}

function rgba(hex: string, alpha: number): string {
  const n = parseInt(hex.slice(1), 16)
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha.toFixed(3)})`
}

/** The cell-by-cell difference of two confusion matrices, coloured by the better network. */
export function confusionDifference(current: number[][], compared: number[][], name: string): DifferenceRow[] {
  let largest = 1
  const deltas = current.map((row, r) => row.map((count, c) => count - (compared[r]?.[c] ?? 0)))
  deltas.forEach((row) => row.forEach((d) => (largest = Math.max(largest, Math.abs(d)))))
  return deltas.map((row, r) => ({
    real: r,
    cells: row.map((delta, c): DifferenceCell => {
      const diagonal = r === c
      const better = delta === 0 ? null : delta > 0 === diagonal ? 'current' : 'compared'
      const strength = 0.15 + 0.7 * Math.sqrt(Math.abs(delta) / largest)
      const who = better === 'current' ? 'le réseau actuel' : comparedLabel(name)
      return {
        predicted: c,
        delta,
        text: delta === 0 ? '' : delta > 0 ? `+${delta}` : String(delta),
        tooltip:
          delta === 0
            ? `images de ${r} classées ${c} : autant pour les deux réseaux`
            : `images de ${r} classées ${c} : ${delta > 0 ? '+' : ''}${delta} pour le réseau actuel (avantage ${who})`,
        better,
        background: better === null ? null : rgba(better === 'current' ? CURRENT_COLOUR : COMPARED_COLOUR, strength),
      }
    }),
  }))
}

/** What a network was trained with, as far as it is known. */
export interface NetworkSettings {
  architecture: Architecture | null
  config: TrainingConfig | null
  dataset: string | null
}

/**
 * The training data as the engine describes it in model files: "MNIST", then "limité à N
 * images", "classes déséquilibrées", "+ dessins utilisateur" as they apply, joined with ", ".
 */
export function datasetDescription(subset: SubsetRecord | undefined): string {
  const parts = ['MNIST']
  if (subset?.limit !== undefined && subset.limit !== null) parts.push(`limité à ${subset.limit} images`)
  if (subset?.classFractions) parts.push('classes déséquilibrées')
  if (subset?.includeUserDigits) parts.push('+ dessins utilisateur')
  return parts.join(', ')
}

export function settingsOfMeta(meta: ModelMeta): NetworkSettings {
  return {
    architecture: meta.architecture ?? null,
    config: meta.training?.config ?? null,
    dataset: meta.training?.dataset ?? null,
  }
}

function numberText(v: number): string {
  return String(v).replace('.', ',')
}

interface Setting {
  label: string
  value: (s: NetworkSettings) => string | null
}

const SETTINGS: Setting[] = [
  { label: 'Architecture', value: (s) => (s.architecture ? sizesOf(s.architecture).join(' → ') : null) },
  { label: 'Activation', value: (s) => s.architecture?.activation ?? null },
  { label: 'Learning rate', value: (s) => (s.config ? numberText(s.config.learningRate) : null) },
  { label: 'Momentum', value: (s) => (s.config ? numberText(s.config.momentum) : null) },
  { label: 'Régularisation L2', value: (s) => (s.config ? numberText(s.config.weightDecay) : null) },
  { label: 'Taille de batch', value: (s) => (s.config ? numberText(s.config.batchSize) : null) },
  { label: 'Epochs', value: (s) => (s.config ? numberText(s.config.epochs) : null) },
  { label: 'Données', value: (s) => s.dataset },
]

/**
 * One line per setting that differs: "Learning rate : 0,01 (actuel) contre 0,1 (« A »)". A
 * setting one side does not record reads "non enregistré" there.
 */
export function settingDifferences(current: NetworkSettings, compared: NetworkSettings, name: string): string[] {
  const lines: string[] = []
  for (const setting of SETTINGS) {
    const mine = setting.value(current)
    const theirs = setting.value(compared)
    if (mine === theirs) continue
    const shown = (v: string | null) => v ?? 'non enregistré'
    lines.push(`${setting.label} : ${shown(mine)} (${CURRENT_LABEL}) contre ${shown(theirs)} (${comparedLabel(name)})`)
  }
  return lines
}

/** "97,32 %" or "-" for a missing accuracy. */
export function accuracyText(v: number | null): string {
  return v === null ? '-' : formatPercent(v, 1)
}
