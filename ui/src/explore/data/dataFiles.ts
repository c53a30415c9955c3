// What the data view's file table and download row show, from the MNIST
// status, the download progress and the store's flags.
import type { FileProgress, MnistFileStatus, MnistKey } from '@/core/types'

/** The four files in the order the host handles them. */
export const MNIST_KEYS: readonly MnistKey[] = ['train-images', 'train-labels', 'test-images', 'test-labels']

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
  file: Pick<MnistFileStatus, 'present' | 'verified'>,
  entry: FileProgress | undefined,
  downloading: boolean,
): FileStateCell {
  if (downloading && entry) return { kind: 'progress', ratio: progressRatio(entry), text: entry.state }
  if (file.verified) return { kind: 'verified', text: '✓ intègre' }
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

/** One line per file whose last mirror failed, in file order. */
export function mirrorFailures(progress: Partial<Record<MnistKey, FileProgress>>): string[] {
  const lines: string[] = []
  for (const key of MNIST_KEYS) {
    const entry = progress[key]
    if (entry?.state !== 'échec miroir') continue
    lines.push(`${key} : échec sur ${entry.url ?? ''} (${entry.message ?? ''}), essai du miroir suivant.`)
  }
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
