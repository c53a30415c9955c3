// What the guided-experiments view shows, decided from the experiment records and the
// engine's last snapshot. Kept free of Vue so that every text can be checked directly.
import { formatCount, formatLoss, formatPercent } from '@/core/format'
import type { EngineStatus, EpochRecord, Evaluation, Snapshot, TrainingSetup } from '@/core/types'
import type { ExperimentRecord } from '@/shared/presets'

/** A number written in its plain shortest form with a decimal point (0.0001, never 1e-4). */
export function plainNumber(v: number): string {
  const text = String(v)
  if (!/e/i.test(text)) return text
  return v.toFixed(20).replace(/\.?0+$/, '')
}

/** The one-line summary of an experiment's settings shown above its protocol. */
export function settingsLine(setup: TrainingSetup): string {
  const { architecture: arch, config } = setup
  const sizes = [arch.inputSize, ...arch.hidden, arch.outputSize].join(' → ')
  let line =
    `réseau ${sizes} · learning rate ${plainNumber(config.learningRate)}` +
    ` · momentum ${plainNumber(config.momentum)} · batch ${plainNumber(config.batchSize)}` +
    ` · ${plainNumber(config.epochs)} epochs`
  if (setup.subset?.limit != null) line += ` · ${formatCount(setup.subset.limit)} images`
  if (setup.stopAfterBatches != null) line += ` · arrêt après ${setup.stopAfterBatches} batches`
  return line
}

const STATUS_TEXTS: Record<EngineStatus, string> = {
  idle: 'prêt, pas encore entraîné',
  running: 'entraînement en cours',
  paused: 'en pause',
  done: 'terminé',
}

export function statusText(snapshot: Snapshot | null): string {
  return snapshot ? (STATUS_TEXTS[snapshot.status] ?? '') : ''
}

export function engineSetupName(snapshot: Snapshot | null): string | null {
  return snapshot?.setup?.name ?? null
}

/**
 * Whether the engine's network changed between two snapshots: another setup name, or a
 * fresh trainer under the same name (its counters start again, its status is back to idle).
 * A test result measured on the previous network no longer describes the current one.
 */
export function networkChanged(previous: Snapshot | null, next: Snapshot | null): boolean {
  if (engineSetupName(previous) !== engineSetupName(next)) return true
  if (!previous || !next) return false
  return next.samplesSeen < previous.samplesSeen || (next.status === 'idle' && previous.status !== 'idle')
}

/** The experiment whose setup the engine holds now, however that setup was created. */
export function liveExperiment(list: readonly ExperimentRecord[], setupName: string | null): ExperimentRecord | null {
  if (setupName === null) return null
  return list.find((e) => e.setup !== null && e.setup.name === setupName) ?? null
}

export function isLive(experiment: ExperimentRecord, setupName: string | null): boolean {
  return experiment.setup !== null && setupName !== null && experiment.setup.name === setupName
}

/** The record with the smallest validation loss; on equal losses the earlier record wins. */
export function bestRecord(records: readonly EpochRecord[]): EpochRecord | null {
  let best: EpochRecord | null = null
  for (const r of records) {
    if (r.valLoss === null || r.valLoss === undefined || Number.isNaN(r.valLoss)) continue
    if (best === null || r.valLoss < (best.valLoss as number)) best = r
  }
  return best
}

const missing = (v: number | null | undefined): v is null | undefined =>
  v === null || v === undefined || typeof v !== 'number' || Number.isNaN(v)

/** "-" for a missing value, "divergée" for NaN or an infinity, otherwise d decimals with a decimal comma. */
export function figure(v: number | null | undefined, d = 3): string {
  return v === null || v === undefined ? '-' : formatLoss(v, d)
}

export function percentFigure(v: number | null | undefined): string {
  return missing(v) ? '-' : formatPercent(v)
}

export interface ResultFigure {
  label: string
  value: string
  /** A smaller second line under the value. */
  detail?: string
}

/** The figures of the result area, for the live experiment's snapshot. */
export function resultFigures(snapshot: Snapshot): ResultFigure[] {
  const records = snapshot.epochs ?? []
  const last = records.length > 0 ? records[records.length - 1] : null
  const best = bestRecord(records)
  const epochCount = snapshot.setup?.config.epochs
  const figures: ResultFigure[] = [
    { label: 'État', value: statusText(snapshot) },
    { label: 'Epochs', value: `${records.length} / ${epochCount ?? '-'}` },
    { label: 'Accuracy entraînement', value: percentFigure(last?.trainAccuracy) },
    { label: 'Accuracy validation', value: percentFigure(last?.valAccuracy) },
    { label: 'Loss entr. / valid.', value: `${figure(last?.trainLoss)} / ${figure(last?.valLoss)}` },
  ]
  if (best) figures.push({ label: 'Loss valid. minimale', value: `${figure(best.valLoss)} (epoch ${best.epoch + 1})` })
  figures.push({
    label: 'Mises à jour',
    value: formatCount(snapshot.batch),
    detail: `${formatCount(snapshot.samplesSeen)} images vues`,
  })
  if (snapshot.running && snapshot.running.seen > 0) {
    figures.push({
      label: 'Epoch en cours',
      value: percentFigure(snapshot.running.accuracy),
      detail: `loss ${figure(snapshot.running.loss)}`,
    })
  }
  return figures
}

export function mainButtonLabel(experiment: ExperimentRecord, live: boolean): string {
  if (experiment.action === 'user-digits') return 'Aller à « Mes chiffres » →'
  return live ? 'Relancer' : 'Lancer l’expérience'
}

export function testResultText(result: Evaluation): { accuracy: string; loss: string } {
  return { accuracy: formatPercent(result.accuracy, 2), loss: ` · loss ${figure(result.loss)}` }
}

/** The anchor of an experiment's detail, which a hand-over (a course link) names: "experience-6". */
export function experimentAnchor(number: number): string {
  return `experience-${number}`
}

/** The experiment a hand-over's anchor names, or null when it names none of them. */
export function experimentOfAnchor(
  list: readonly ExperimentRecord[],
  anchor: string | null | undefined,
): ExperimentRecord | null {
  return list.find((e) => experimentAnchor(e.number) === anchor) ?? null
}
