// Texts of the side bar's engine status box, decided from the store's values.
import { formatPercent } from './format'
import type { ActiveModel, EngineStatus, Snapshot } from './types'

const STATUS_WORDS: Record<EngineStatus, string> = {
  idle: 'prêt',
  running: 'en entraînement',
  paused: 'en pause',
  done: 'terminé',
}

export function engineStateLine(activeModel: ActiveModel | null, snapshot: Snapshot | null): string {
  if (activeModel) return `Modèle : ${activeModel.meta.name}`
  if (!snapshot || !snapshot.setup) return 'Aucun réseau'
  return `${snapshot.setup.name} - ${STATUS_WORDS[snapshot.status] ?? snapshot.status}`
}

/** "784 → 64 → 32 → 10", with the last epoch's validation accuracy when it has one. */
export function engineShapeLine(snapshot: Snapshot | null): string {
  if (!snapshot || !snapshot.sizes || snapshot.sizes.length === 0) return ''
  const shape = snapshot.sizes.join(' → ')
  const last = snapshot.epochs?.[snapshot.epochs.length - 1]
  const validation = last?.valAccuracy
  return validation === null || validation === undefined ? shape : `${shape} · validation ${formatPercent(validation)}`
}
