// What the focus panel explains about the focused neuron: map shapes, the weighted-sum line,
// the picked weight's momentum update written out, and the check of that announced update
// against the value the engine then really applied.
import { formatDecimal } from '@/core/format'
import { IMAGE_PIXELS, type FocusRecord, type Snapshot } from '@/core/types'

export interface MapShape {
  width: number
  height: number
}

/** 28 × 28 for pixels; otherwise the smallest near-square grid (64 → 8 × 8, 32 → 6 × 6, 10 → 4 × 3). */
export function focusMapShape(inputs: number): MapShape {
  if (inputs === IMAGE_PIXELS) return { width: 28, height: 28 }
  const width = Math.max(1, Math.ceil(Math.sqrt(inputs)))
  return { width, height: Math.max(1, Math.ceil(inputs / width)) }
}

/** The values extended with zeros to fill the map's grid. */
export function padToShape(values: ArrayLike<number>, shape: MapShape): Float32Array {
  const out = new Float32Array(shape.width * shape.height)
  for (let i = 0; i < Math.min(values.length, out.length); i++) out[i] = values[i]
  return out
}

/** A pick on one of the filler cells after the last input is no weight of this neuron. */
export function isRealInput(index: number, focus: FocusRecord): boolean {
  return Number.isInteger(index) && index >= 0 && index < focus.weights.length
}

function isOutputLayer(layer: number, sizes: readonly number[]): boolean {
  return layer === sizes.length - 2
}

export function focusHeading(focus: FocusRecord, sizes: readonly number[]): string {
  if (isOutputLayer(focus.layer, sizes)) return `Neurone de sortie « ${focus.neuron} »`
  return `Couche ${focus.layer + 1}, neurone ${focus.neuron + 1}`
}

/**
 * The weighted sum written out, true for the numbers it shows. The neuron's z and activation come
 * from the engine's last forward pass; when that pass is not the sum of these contributions (this
 * layer not yet computed for the image, or weights changed by an update since), the line gives
 * the sum it can vouch for and says the activation is still to come.
 */
export function weightedSumLine(snapshot: Snapshot, focus: FocusRecord): string {
  let sum = 0
  for (let i = 0; i < focus.contributions.length; i++) sum += focus.contributions[i]
  const total = sum + focus.bias
  const values = snapshot.layers[focus.layer]
  const z = values?.z[focus.neuron]
  const a = values?.a[focus.neuron]
  const kind = isOutputLayer(focus.layer, snapshot.sizes) ? 'probabilité' : 'activation'
  const written = ` z = Σ w·x + b = ${formatDecimal(sum, 3)} + ${formatDecimal(focus.bias, 3)} = `
  // The engine sums in another order and precision: agreement to display precision is enough.
  if (z !== undefined && a !== undefined && Math.abs(z - total) < 5e-4) {
    return `${written}${formatDecimal(z, 3)} → ${kind} ${formatDecimal(a, 3)}`
  }
  return `${written}${formatDecimal(total, 3)} (${kind} pas encore calculée avec ces poids)`
}

/** The picked weight's update, computed with the engine's rule v′ = μv − η(g/B + λw), w′ = w + v′. */
export interface UpdateWorkings {
  index: number
  heading: string
  w: number
  /** The input's value for the current image, null when the snapshot has none. */
  x: number | null
  g: number
  batchImages: number
  v: number
  momentum: number
  learningRate: number
  weightDecay: number
  nextVelocity: number
  nextWeight: number
}

function inputValue(snapshot: Snapshot, layer: number, index: number): number | null {
  const source = layer === 0 ? snapshot.input : snapshot.layers[layer - 1]?.a
  const value = source?.[index]
  return value === undefined ? null : value
}

function weightHeading(layer: number, index: number): string {
  const source =
    layer === 0
      ? `pixel ligne ${Math.floor(index / 28)}, colonne ${index % 28}`
      : `neurone de la couche ${layer} ${index + 1}`
  return ` Le poids n° ${index} (${source} → ce neurone) `
}

/** Null when no weight is picked (or the pick is out of range) or the snapshot has no setup. */
export function updateWorkings(snapshot: Snapshot): UpdateWorkings | null {
  const focus = snapshot.focus
  const setup = snapshot.setup
  if (!focus || !setup || !isRealInput(focus.input, focus)) return null
  const i = focus.input
  const { momentum, learningRate, weightDecay } = setup.config
  const w = focus.weights[i]
  const g = focus.gradAccum[i]
  const v = focus.velocity[i]
  const batchImages = Math.max(snapshot.inBatch, 1)
  const nextVelocity = momentum * v - learningRate * (g / batchImages + weightDecay * w)
  return {
    index: i,
    heading: weightHeading(focus.layer, i),
    w,
    x: inputValue(snapshot, focus.layer, i),
    g,
    batchImages,
    v,
    momentum,
    learningRate,
    weightDecay,
    nextVelocity,
    nextWeight: w + nextVelocity,
  }
}

export interface WorkingsRow {
  label: string
  value: string
  /** The two rows that give the result. */
  result: boolean
}

export function workingsRows(u: UpdateWorkings): WorkingsRow[] {
  const row = (label: string, value: string, result = false) => ({ label, value, result })
  return [
    row('valeur actuelle w', formatDecimal(u.w, 6)),
    row('entrée x pour l’image en cours', u.x === null ? '-' : formatDecimal(u.x, 4)),
    row('gradient accumulé g = Σ erreur × x', formatDecimal(u.g, 6)),
    row('images dans le batch B', String(u.batchImages)),
    row('vitesse (momentum) v', formatDecimal(u.v, 6)),
    row(
      'v′ = μ·v - η·(g/B + λ·w)',
      `${formatDecimal(u.momentum, 2)} × ${formatDecimal(u.v, 6)} - ${formatDecimal(u.learningRate, 4)} × (${formatDecimal(
        u.g / u.batchImages,
        6,
      )} + ${formatDecimal(u.weightDecay, 4)} × ${formatDecimal(u.w, 4)}) = ${formatDecimal(u.nextVelocity, 6)}`,
      true,
    ),
    row('w′ = w + v′', formatDecimal(u.nextWeight, 6), true),
  ]
}

export function workingsRemark(snapshot: Snapshot): string {
  return snapshot.phase.kind === 'update'
    ? 'Le batch est complet : la prochaine étape applique exactement ce calcul.'
    : 'Calcul si le batch se terminait maintenant ; il continue de s’accumuler à chaque image.'
}

export interface UpdateCheck {
  /** The batch counter when the update was announced. */
  batch: number
  before: number
  expected: number
  actual: number | null
}

function sameFocus(a: FocusRecord | null, b: FocusRecord | null): boolean {
  if (!a || !b) return a === b
  return a.layer === b.layer && a.neuron === b.neuron && a.input === b.input
}

/**
 * The check after a new snapshot. An update announced in the "update" phase is completed when
 * the next snapshot shows exactly one more batch with the same focus; moving the focus drops it.
 */
export function nextUpdateCheck(
  record: UpdateCheck | null,
  previous: Snapshot | null,
  next: Snapshot,
): UpdateCheck | null {
  const focus = next.focus
  if (!focus || focus.input < 0) return null
  if (!previous || !sameFocus(previous.focus, focus)) record = null
  if (
    record &&
    previous &&
    previous.phase.kind === 'update' &&
    next.batch === previous.batch + 1 &&
    record.batch === previous.batch &&
    isRealInput(focus.input, focus)
  ) {
    record = { ...record, actual: focus.weights[focus.input] }
  }
  if (next.phase.kind === 'update') {
    const workings = updateWorkings(next)
    if (workings) record = { batch: next.batch, before: workings.w, expected: workings.nextWeight, actual: null }
  }
  return record
}

export function updateCheckText(check: UpdateCheck): string | null {
  if (check.actual === null) return null
  return ` Mise à jour du batch ${check.batch + 1} : w est passé de ${formatDecimal(check.before, 6)} à ${formatDecimal(
    check.actual,
    6,
  )} dans le moteur ; le calcul ci-dessus annonçait ${formatDecimal(check.expected, 6)}. `
}
