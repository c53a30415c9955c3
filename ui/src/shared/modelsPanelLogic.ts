// What the models panel writes about a stored model, and the name a save uses.
import { formatPercent } from '@/core/format'
import type { ModelEntry } from '@/core/types'

/** 1 000 000 bytes → "1000 Ko"; 1 000 001 → "1,0 Mo" (decimal units, as file sizes are read). */
export function modelSizeText(bytes: number): string {
  if (bytes > 1_000_000) return `${(bytes / 1_000_000).toFixed(1).replace('.', ',')} Mo`
  return `${Math.round(bytes / 1000)} Ko`
}

const dateFormat = new Intl.DateTimeFormat('fr-FR', { dateStyle: 'short', timeStyle: 'short' })

/** Local short date and time; a text that is no date is shown as stored. */
export function modelDateText(createdAt: string): string {
  const time = Date.parse(createdAt)
  return Number.isNaN(time) ? createdAt : dateFormat.format(new Date(time))
}

export function modelShapeText(entry: ModelEntry): string {
  const arch = entry.meta.architecture
  if (!arch) return '?'
  return [arch.inputSize, ...(arch.hidden ?? []), arch.outputSize].join(' → ')
}

export function modelAccuracyText(entry: ModelEntry): string {
  const accuracy = entry.meta.test?.accuracy
  return typeof accuracy === 'number' && Number.isFinite(accuracy) ? formatPercent(accuracy, 2) : '-'
}

export function modelSaveName(field: string, setupName: string | null | undefined): string {
  return field.trim() || setupName || 'Mon modèle'
}

/** What an export says once written; nothing when the learner cancelled the dialog. */
export function exportedText(name: string, format: 'qvmodel' | 'onnx', file: string | null): string {
  if (file === null) return ''
  return format === 'onnx' ? `« ${name} » exporté en ONNX : ${file}` : `Modèle « ${name} » exporté : ${file}`
}

/** What an import says once stored; nothing when the learner cancelled the dialog. */
export function importedText(entry: ModelEntry | null): string {
  return entry ? `Modèle « ${entry.meta.name} » importé.` : ''
}
