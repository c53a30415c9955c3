// What the experience view shows, decided from plain values.
import { formatCountOf } from '@/core/format'
import type { ActiveModel, Snapshot } from '@/core/types'
import type { Preprocessed } from '@/shared/drawing/preprocess'

export interface DigitChance {
  digit: number
  p: number
}

/** The highest probability other than the prediction's; the lowest digit wins ties. */
export function runnerUp(probabilities: ArrayLike<number>, prediction: number): DigitChance | null {
  let best: DigitChance | null = null
  for (let d = 0; d < probabilities.length; d++) {
    if (d === prediction) continue
    if (!best || probabilities[d] > best.p) best = { digit: d, p: probabilities[d] }
  }
  return best
}

/** The learner's choice first, then the network's answer, else nothing. */
export function chosenLabel(choice: number | null, prediction: number | null | undefined): number | null {
  if (choice !== null) return choice
  return prediction ?? null
}

export function networkDescription(active: ActiveModel | null, snapshot: Snapshot | null): string | null {
  if (active) return `modèle « ${active.meta.name} »`
  const setup = snapshot?.setup
  if (setup) {
    const state = snapshot.status === 'running' ? 'en cours d’entraînement' : 'non sauvegardé'
    return `réseau de la session « ${setup.name} » (${state})`
  }
  return null
}

/** The view's first sentence: who answers, or that nobody can yet. */
export function answerSourceSentence(active: ActiveModel | null, snapshot: Snapshot | null): string {
  const description = networkDescription(active, snapshot)
  return description
    ? `La réponse est calculée en direct par le ${description}.`
    : 'Aucun réseau pour l’instant : la réponse sera calculée en direct dès qu’un réseau sera créé ou chargé.'
}

/** Index of the 28 × 28 cell holding the centre of mass, −1 without a drawing. */
export function centreCell(prep: Preprocessed | null): number {
  if (!prep) return -1
  return Math.floor(prep.centerOfMass.y) * 28 + Math.floor(prep.centerOfMass.x)
}

/** The crop is shown with its longer side at 150 px. */
export function cropDisplayWidth(prep: Preprocessed | null): number {
  if (!prep) return 150
  const { width, height } = prep.cropped
  return Math.round((150 * width) / Math.max(width, height))
}

function oneDecimal(v: number): string {
  return v.toFixed(1).replace('.', ',')
}

export function centringCaption(prep: Preprocessed): string {
  const { centerOfMass: c, shift } = prep
  return `centre de masse (${oneDecimal(c.x)} ; ${oneDecimal(c.y)}) (case jaune), décalage ${shift.x} ; ${shift.y} px`
}

export function filingMessage(label: number, countOfLabel: number): string {
  return `Ajouté comme « ${label} » : ${formatCountOf(countOfLabel, 'dessin')} de ce chiffre dans votre dataset.`
}

export interface ActivationGridLayout {
  columns: number
  rows: number
  /** The values laid out columns × rows, the unused tail cells at 0. */
  cells: Float32Array
  active: number
  max: number
}

export function activationGrid(values: ArrayLike<number>, columns = 16): ActivationGridLayout {
  const n = Math.max(1, Math.min(values.length, columns))
  const rows = Math.ceil(values.length / n)
  const cells = new Float32Array(n * rows)
  let active = 0
  let max = 0
  for (let i = 0; i < values.length; i++) {
    cells[i] = values[i]
    if (values[i] > 0) active++
    if (values[i] > max) max = values[i]
  }
  return { columns: n, rows, cells, active, max }
}
