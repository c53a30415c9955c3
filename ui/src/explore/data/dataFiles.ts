// What the data view's file table and download row show, from the MNIST
// status, the download progress and the store's flags.
import { MNIST_KEYS } from '@/core/mnistCatalogue'
import type { FileProgress, MnistFileStatus, MnistImportReport, MnistKey } from '@/core/types'

function oneDecimal(v: number): string {
  return v.toFixed(1).replace('.', ',')
}

/** Decimal units as the mirrors announce them: above 1 000 000 bytes in Mo, otherwise in Ko. */
export function formatFileSize(file: Pick<MnistFileStatus, 'present' | 'size'>): string {
  if (!file.present) return '-'
  return file.size > 1_000_000 ? `${oneDecimal(file.size / 1_000_000)} Mo` : `${oneDecimal(file.size / 1000)} Ko`
}

export function fileContent(key: string): string {
  const kind = key.includes('images') ? 'images' : 'étiquettes'
  const set = key.startsWith('train') ? 'entraînement' : 'test'
  return `${kind} · ${set}`
}

export function digestPreview(sha256: string): string {
  return `${sha256.slice(0, 16)}…`
}

/** Share (0–1) of a file received; without an announced size, full only once the file is proven. */
export function progressRatio(entry: FileProgress): number {
  if (entry.total) return Math.min(Math.max(entry.received / entry.total, 0), 1)
  return entry.state === 'vérifié' || entry.state === 'déjà présent' ? 1 : 0
}

export type FileStateCell =
  { kind: 'progress'; ratio: number; text: string } | { kind: 'verified' | 'mismatch' | 'absent'; text: string }

export function fileStateCell(
  file: Pick<MnistFileStatus, 'present' | 'verified' | 'form'>,
  entry: FileProgress | undefined,
  downloading: boolean,
): FileStateCell {
  if (downloading && entry) return { kind: 'progress', ratio: progressRatio(entry), text: entry.state }
  if (file.verified) {
    return { kind: 'verified', text: file.form === 'uncompressed' ? '✓ intègre (non compressé)' : '✓ intègre' }
  }
  if (file.present) return { kind: 'mismatch', text: '✗ empreinte différente' }
  return { kind: 'absent', text: 'absent' }
}

export type MainAction =
  | { kind: 'download'; label: string; disabled: boolean }
  | { kind: 'load'; label: string; disabled: boolean }
  | { kind: 'loaded' }

export interface MnistFlags {
  ready: boolean
  trainLoaded: boolean
  downloading: boolean
  loading: boolean
}

/** The one primary action of the file panel. */
export function mainAction(flags: MnistFlags): MainAction {
  if (!flags.ready) {
    return flags.downloading
      ? { kind: 'download', label: 'Téléchargement…', disabled: true }
      : { kind: 'download', label: 'Télécharger MNIST (11 Mo)', disabled: false }
  }
  if (!flags.trainLoaded) {
    return flags.loading
      ? { kind: 'load', label: 'Décompression…', disabled: true }
      : { kind: 'load', label: 'Charger le dataset', disabled: false }
  }
  return { kind: 'loaded' }
}

export interface MirrorFailureLine {
  text: string
  /** The network library's own words, for whoever needs them. */
  detail: string
}

/** One line per file whose last mirror failed, in file order; the next mirror is named only when one follows. */
export function mirrorFailures(progress: Partial<Record<MnistKey, FileProgress>>): MirrorFailureLine[] {
  const lines: MirrorFailureLine[] = []
  for (const key of MNIST_KEYS) {
    const entry = progress[key]
    if (entry?.state !== 'échec miroir') continue
    const next = entry.nextMirror === false ? '.' : ', essai du miroir suivant.'
    lines.push({
      text: `${key} : échec sur ${entry.url ?? ''} (${entry.message ?? ''})${next}`,
      detail: entry.detail ?? '',
    })
  }
  return lines
}

export interface ImportLine {
  kind: 'imported' | 'present' | 'refused' | 'missing' | 'reason' | 'summary'
  text: string
}

const FORM_NOTE = { gzip: '', uncompressed: ' (non compressé)' } as const

/** What an import found, took, refused (with each reason) and still misses, line by line. */
export function importReportLines(report: MnistImportReport): ImportLine[] {
  const lines: ImportLine[] = []
  const stillMissing: string[] = []
  for (const row of report.files) {
    if (row.outcome === 'imported') {
      lines.push({
        kind: 'imported',
        text: `✓ ${row.key} : importé depuis ${row.source}${FORM_NOTE[row.form ?? 'gzip']}`,
      })
    } else if (row.outcome === 'present') {
      lines.push({ kind: 'present', text: `✓ ${row.key} : déjà en place` })
    } else if (row.outcome === 'refused') {
      lines.push({ kind: 'refused', text: `✗ ${row.key} : aucun fichier accepté` })
    } else {
      lines.push({ kind: 'missing', text: `✗ ${row.key} : introuvable dans ce dossier` })
    }
    for (const refusal of row.refused) {
      lines.push({ kind: 'reason', text: `${refusal.source} refusé : ${refusal.reason}` })
    }
    if (row.outcome === 'refused' || row.outcome === 'missing') stillMissing.push(row.key)
  }
  lines.push({
    kind: 'summary',
    text:
      stillMissing.length === 0
        ? 'Les quatre fichiers sont en place.'
        : `Il manque encore : ${stillMissing.join(', ')}.`,
  })
  return lines
}

export interface DownloadSteps {
  downloadMnist(): Promise<void>
  loadHostInfo(): Promise<void>
  loadMnist(): Promise<void>
  isReady(): boolean
}

/** Download, refresh the status, then load the datasets when all four files are proven. */
export async function downloadThenLoad(steps: DownloadSteps): Promise<void> {
  await steps.downloadMnist()
  await steps.loadHostInfo()
  if (steps.isReady()) await steps.loadMnist()
}
