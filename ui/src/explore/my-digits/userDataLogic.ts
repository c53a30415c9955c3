// The personal-digits view's figures and texts, from plain values.
import { formatCountOf } from '@/core/format'
import { IMAGE_PIXELS, type Dataset, type Evaluation, type TrainingSetup, type UserDigit } from '@/core/types'
import { copySetup, standardSetup } from '@/shared/presets'

/** A byte above this counts as a lit pixel (about 10 % intensity). */
const LIT_ABOVE = 25
export const MNIST_PER_LABEL = 2000

export interface InkStatistics {
  /** Per-pixel mean intensity in [0, 1]. */
  mean: Float32Array
  /** Lit pixels per image. */
  lit: number
  /** Sum of intensities per image. */
  ink: number
  count: number
}

/** Statistics of n images of 784 bytes each. */
export function inkStatistics(images: ArrayLike<number>[]): InkStatistics {
  const n = images.length
  const sums = new Float64Array(IMAGE_PIXELS)
  let lit = 0
  let total = 0
  for (const image of images) {
    for (let p = 0; p < IMAGE_PIXELS; p++) {
      const byte = image[p]
      sums[p] += byte
      total += byte
      if (byte > LIT_ABOVE) lit++
    }
  }
  const per = Math.max(n, 1)
  const mean = new Float32Array(IMAGE_PIXELS)
  for (let p = 0; p < IMAGE_PIXELS; p++) mean[p] = sums[p] / 255 / per
  return { mean, lit: lit / per, ink: total / 255 / per, count: n }
}

/** For each label, the statistics of its first 2 000 training images in file order. */
export function mnistStatistics(train: Dataset, perLabel = MNIST_PER_LABEL): InkStatistics[] {
  const chosen: Uint8Array[][] = Array.from({ length: 10 }, () => [])
  for (let i = 0; i < train.count; i++) {
    const group = chosen[train.labels[i]]
    if (!group || group.length >= perLabel) continue
    group.push(train.images.subarray(i * IMAGE_PIXELS, (i + 1) * IMAGE_PIXELS))
  }
  return chosen.map(inkStatistics)
}

/** The personal digits of each label, in stored order. */
export function groupByLabel(digits: UserDigit[]): UserDigit[][] {
  const groups: UserDigit[][] = Array.from({ length: 10 }, () => [])
  for (const digit of digits) groups[digit.label]?.push(digit)
  return groups
}

export function tallestGroup(groups: UserDigit[][]): number {
  return Math.max(1, ...groups.map((g) => g.length))
}

/** Statistics per label with drawings; null for labels without any. */
export function personalStatistics(groups: UserDigit[][]): (InkStatistics | null)[] {
  return groups.map((group) => (group.length ? inkStatistics(group.map((d) => d.pixels)) : null))
}

export interface ComparisonRow {
  d: number
  ms: InkStatistics
  us: InkStatistics | null
  /** Per pixel personal mean − MNIST mean. */
  diff: Float32Array | null
}

export function comparisonRows(mnist: InkStatistics[], personal: (InkStatistics | null)[]): ComparisonRow[] {
  return mnist.map((ms, d) => {
    const us = personal[d] ?? null
    const diff = us ? us.mean.map((v, p) => v - ms.mean[p]) : null
    return { d, ms, us, diff }
  })
}

export interface ComparisonSummary {
  mnistLit: number
  userLit: number
  mnistInk: number
  userInk: number
}

/** Plain averages over the labels that have drawings; null when none has. */
export function comparisonSummary(rows: ComparisonRow[]): ComparisonSummary | null {
  const drawn = rows.filter((row) => row.us)
  if (!drawn.length) return null
  const mean = (pick: (row: ComparisonRow) => number) => drawn.reduce((sum, row) => sum + pick(row), 0) / drawn.length
  return {
    mnistLit: mean((r) => r.ms.lit),
    userLit: mean((r) => r.us!.lit),
    mnistInk: mean((r) => r.ms.ink),
    userInk: mean((r) => r.us!.ink),
  }
}

/** "+1,5", "0,0", "-17,5": the personal minus the test accuracy in points. */
export function gapText(personal: Evaluation, test: Evaluation): string {
  const gap = Math.round((personal.accuracy - test.accuracy) * 1000) / 10
  const text = gap.toFixed(1).replace('.', ',')
  // −0.0 would otherwise read "-0,0".
  if (text === '-0,0') return '0,0'
  return gap > 0 ? `+${text}` : text
}

export function personalBelowTest(personal: Evaluation, test: Evaluation): boolean {
  return personal.accuracy < test.accuracy
}

export interface DrawingAnswer {
  prediction: number
  confidence: number
}

/** Current personal digits whose stored answer differs from their label. */
export function errorCount(digits: UserDigit[], answers: Map<string, DrawingAnswer>): number {
  return digits.filter((digit) => {
    const answer = answers.get(digit.id)
    return answer !== undefined && answer.prediction !== digit.label
  }).length
}

export function errorCountText(count: number): string {
  return formatCountOf(count, 'erreur')
}

export function datasetHeading(count: number): string {
  return `Votre dataset : ${formatCountOf(count, 'dessin')}`
}

export function addedMessage(label: number): string {
  return `« ${label} » ajouté.`
}

export function nextLabel(label: number, autoAdvance: boolean): number {
  return autoAdvance ? (label + 1) % 10 : label
}

/** The standard run on MNIST plus the learner's drawings. */
export function retrainingSetup(): TrainingSetup {
  const setup = copySetup(standardSetup)
  return { ...setup, name: 'MNIST + mes dessins', subset: { includeUserDigits: true } }
}

/** Which key press the add panel acts on. */
export type PadKeyAction = { kind: 'add' } | { kind: 'label'; digit: number } | null

export function padKeyAction(key: string): PadKeyAction {
  if (key === 'Enter') return { kind: 'add' }
  if (/^[0-9]$/.test(key)) return { kind: 'label', digit: Number(key) }
  return null
}
