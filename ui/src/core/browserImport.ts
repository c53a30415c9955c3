// Import of the MNIST files in browser development mode. There is no host to copy files into
// a folder, so the files the learner picks with the page's folder input are recognised here
// the way the host recognises them (their usual names, the chosen folder and one level of
// sub-folders, accepted by digest alone) and kept in memory, like the models of this mode.
import { formatCount } from './format'
import { ContentTooLarge } from './gunzip'
import { MNIST_CATALOGUE, type MnistCatalogueRow } from './mnistCatalogue'
import type { MnistFileStatus, MnistForm, MnistImportRow, MnistKey, MnistStatus } from './types'

/** One file of the chosen folder; `path` starts with the folder's own name ("data/x"). */
export interface PickedFile {
  path: string
  size: number
  bytes(): Promise<Uint8Array>
}

export interface ImportTools {
  sha256(bytes: Uint8Array): Promise<string>
  /** Throws ContentTooLarge past maxOutput bytes, an Error on anything that is not gzip. */
  gunzip(bytes: Uint8Array, maxOutput: number): Promise<Uint8Array>
}

/** An accepted file, in the form it is kept in. */
export interface KeptFile {
  form: MnistForm
  file: string
  bytes: Uint8Array
  sha256: string
}

export type KeptFiles = Partial<Record<MnistKey, KeptFile>>

const NOT_THIS_FILE = 'contenu différent du fichier MNIST attendu (empreinte SHA-256 différente)'

/** "train-images-idx3-ubyte" → "train-images.idx3-ubyte", the name inside the original archives. */
function dottedName(uncompressedFile: string): string {
  return uncompressedFile.replace('-idx', '.idx')
}

/** The names a row's file goes by, in order of preference, lower-case. */
function acceptedNames(row: MnistCatalogueRow): string[] {
  const dotted = dottedName(row.uncompressedFile).toLowerCase()
  return [row.file.toLowerCase(), row.uncompressedFile.toLowerCase(), dotted, `${dotted}.gz`]
}

/** The folder a picked file sits in, relative to the chosen one ("" at the top), or null deeper down. */
function subFolder(path: string): string | null {
  const parts = path.split('/')
  if (parts.length <= 2) return ''
  return parts.length === 3 ? parts[1] : null
}

/** A row's candidates: the chosen folder first, then its sub-folders by name; within one, by name rank. */
export function candidatesFor(row: MnistCatalogueRow, files: readonly PickedFile[]): PickedFile[] {
  const names = acceptedNames(row)
  const found: { folder: string; rank: number; file: PickedFile }[] = []
  for (const file of files) {
    const folder = subFolder(file.path)
    const rank = names.indexOf((file.path.split('/').pop() ?? '').toLowerCase())
    if (folder !== null && rank >= 0) found.push({ folder, rank, file })
  }
  found.sort((a, b) => (a.folder === b.folder ? a.rank - b.rank : a.folder < b.folder ? -1 : 1))
  return found.map((entry) => entry.file)
}

function looksGzip(bytes: Uint8Array): boolean {
  return bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b
}

/** The file to keep for the row, or the French reason it is refused. */
export async function judgeCandidate(
  row: MnistCatalogueRow,
  file: PickedFile,
  tools: ImportTools,
): Promise<KeptFile | string> {
  // Nothing legitimate is larger than the uncompressed file plus a stored archive's framing.
  const limit = Math.max(row.size, row.uncompressedSize) + Math.floor(row.uncompressedSize / 64) + 4096
  if (file.size > limit) return 'trop volumineux pour ce fichier MNIST'
  let bytes: Uint8Array
  try {
    bytes = await file.bytes()
  } catch (error) {
    return `illisible : ${(error as Error).message}`
  }
  if (looksGzip(bytes)) {
    const digest = await tools.sha256(bytes)
    if (digest === row.sha256) return { form: 'gzip', file: row.file, bytes, sha256: digest }
    let content: Uint8Array
    try {
      content = await tools.gunzip(bytes, row.uncompressedSize)
    } catch (error) {
      if (error instanceof ContentTooLarge)
        return `archive dont le contenu dépasse ${formatCount(row.uncompressedSize)} octets`
      return 'archive gzip illisible : données gzip invalides ou tronquées'
    }
    const contentDigest = await tools.sha256(content)
    if (contentDigest !== row.uncompressedSha256) return NOT_THIS_FILE
    return { form: 'uncompressed', file: row.uncompressedFile, bytes: content, sha256: contentDigest }
  }
  if (bytes.length !== row.uncompressedSize) {
    return `taille inattendue : ${formatCount(bytes.length)} octets au lieu de ${formatCount(row.uncompressedSize)}`
  }
  const digest = await tools.sha256(bytes)
  if (digest !== row.uncompressedSha256) return NOT_THIS_FILE
  return { form: 'uncompressed', file: row.uncompressedFile, bytes, sha256: digest }
}

/** Looks for every row not yet intact; adds what it accepts to `kept` and reports per row. */
export async function importPickedFiles(
  files: readonly PickedFile[],
  intact: (key: MnistKey) => boolean,
  kept: KeptFiles,
  tools: ImportTools,
  catalogue: readonly MnistCatalogueRow[] = MNIST_CATALOGUE,
): Promise<MnistImportRow[]> {
  const rows: MnistImportRow[] = []
  for (const row of catalogue) {
    const report: MnistImportRow = { key: row.key, outcome: 'missing', form: null, source: null, refused: [] }
    rows.push(report)
    if (intact(row.key)) {
      report.outcome = 'present'
      continue
    }
    for (const candidate of candidatesFor(row, files)) {
      const verdict = await judgeCandidate(row, candidate, tools)
      if (typeof verdict === 'string') {
        report.refused.push({ source: candidate.path, reason: verdict })
        report.outcome = 'refused'
        continue
      }
      kept[row.key] = verdict
      Object.assign(report, { outcome: 'imported', form: verdict.form, source: candidate.path })
      break
    }
  }
  return rows
}

/** The status record with the kept files in place of rows the server does not vouch for. */
export function statusWithKept(
  server: MnistStatus | null,
  kept: KeptFiles,
  directory: string,
  catalogue: readonly MnistCatalogueRow[] = MNIST_CATALOGUE,
): MnistStatus {
  const files = catalogue.map((row): MnistFileStatus => {
    const fromServer = server?.files.find((file) => file.key === row.key)
    const keptFile = kept[row.key]
    if (fromServer?.verified || !keptFile) {
      return fromServer ? { form: 'gzip', ...fromServer } : absentRecord(row)
    }
    const gzip = keptFile.form === 'gzip'
    return {
      key: row.key,
      file: keptFile.file,
      present: true,
      size: keptFile.bytes.length,
      expectedSize: gzip ? row.size : row.uncompressedSize,
      expectedSha256: gzip ? row.sha256 : row.uncompressedSha256,
      sha256: keptFile.sha256,
      verified: true,
      form: keptFile.form,
    }
  })
  return { directory: server?.directory ?? directory, ready: files.every((file) => file.verified), files }
}

function absentRecord(row: MnistCatalogueRow): MnistFileStatus {
  return {
    key: row.key,
    file: row.file,
    present: false,
    size: 0,
    expectedSize: row.size,
    expectedSha256: row.sha256,
    sha256: null,
    verified: false,
    form: 'gzip',
  }
}
