import { createHash } from 'node:crypto'
import { gzipSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'
import { importPickedFiles, statusWithKept, type KeptFiles, type PickedFile } from './browserImport'
import { gunzipInPage } from './gunzip'
import { MNIST_CATALOGUE, type MnistCatalogueRow } from './mnistCatalogue'
import type { MnistStatus } from './types'

const sha256 = async (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex')
const tools = { sha256, gunzip: gunzipInPage }

/** Deterministic bytes that do not start like a gzip archive. */
function content(size: number, seed: number): Uint8Array {
  const bytes = new Uint8Array(size)
  let state = seed
  for (let i = 0; i < size; i++) {
    state = (state * 1103515245 + 12345) >>> 0
    bytes[i] = (state >>> 16) & 0x7f
  }
  return bytes
}

/** The real catalogue's names with small contents of 4 000, 5 000, 6 000 and 7 000 bytes. */
function smallCatalogue() {
  const contents = MNIST_CATALOGUE.map((_, i) => content(4000 + 1000 * i, i + 1))
  const archives = contents.map((c) => new Uint8Array(gzipSync(c, { level: 1 })))
  const rows: MnistCatalogueRow[] = MNIST_CATALOGUE.map((row, i) => ({
    ...row,
    sha256: createHash('sha256').update(archives[i]).digest('hex'),
    size: archives[i].length,
    uncompressedSha256: createHash('sha256').update(contents[i]).digest('hex'),
    uncompressedSize: contents[i].length,
  }))
  return { contents, archives, rows }
}

const picked = (path: string, bytes: Uint8Array): PickedFile => ({ path, size: bytes.length, bytes: async () => bytes })

describe('import in browser development mode', () => {
  it('finds each file under its usual names in the folder and one level below, by digest', async () => {
    const { contents, archives, rows } = smallCatalogue()
    const recompressed = new Uint8Array(gzipSync(contents[3], { level: 9 }))
    recompressed[4] = 0x2a // another time in the header: other bytes, same content
    const files = [
      picked('cle/train-images-idx3-ubyte.gz', archives[0]),
      picked('cle/mnist/train-labels-idx1-ubyte', contents[1]),
      picked('cle/T10K-IMAGES.IDX3-UBYTE', contents[2]),
      picked('cle/raw/t10k-labels.idx1-ubyte.gz', recompressed),
      picked('cle/a/b/train-images-idx3-ubyte', contents[0]), // two levels down: not searched
    ]
    const kept: KeptFiles = {}
    const report = await importPickedFiles(files, () => false, kept, tools, rows)

    expect(report.map((r) => [r.key, r.outcome, r.form, r.source])).toEqual([
      ['train-images', 'imported', 'gzip', 'cle/train-images-idx3-ubyte.gz'],
      ['train-labels', 'imported', 'uncompressed', 'cle/mnist/train-labels-idx1-ubyte'],
      ['test-images', 'imported', 'uncompressed', 'cle/T10K-IMAGES.IDX3-UBYTE'],
      ['test-labels', 'imported', 'uncompressed', 'cle/raw/t10k-labels.idx1-ubyte.gz'],
    ])
    expect(kept['test-labels']?.bytes).toEqual(contents[3]) // kept decompressed
    expect(kept['train-images']?.bytes).toEqual(archives[0])
  })

  it('refuses every wrong candidate with its reason and reports what is missing or already there', async () => {
    const { archives, rows } = smallCatalogue()
    const truncated = archives[1].subarray(0, archives[1].length / 2)
    const cases: [Uint8Array, string][] = [
      [content(5000, 99), 'contenu différent du fichier MNIST attendu (empreinte SHA-256 différente)'],
      [
        new Uint8Array(gzipSync(content(5000, 98))),
        'contenu différent du fichier MNIST attendu (empreinte SHA-256 différente)',
      ],
      [content(4999, 97), 'taille inattendue : 4\u202f999 octets au lieu de 5\u202f000'],
      [truncated, 'archive gzip illisible : données gzip invalides ou tronquées'],
      [new Uint8Array(gzipSync(content(5001, 96))), 'archive dont le contenu dépasse 5\u202f000 octets'],
      [content(15000, 95), 'trop volumineux pour ce fichier MNIST'],
    ]
    for (const [bytes, reason] of cases) {
      const kept: KeptFiles = {}
      const files = [picked('cle/train-labels-idx1-ubyte', bytes)]
      const report = await importPickedFiles(files, (key) => key === 'test-labels', kept, tools, rows)
      expect(report.map((r) => r.outcome)).toEqual(['missing', 'refused', 'missing', 'present'])
      expect(report[1].refused).toEqual([{ source: 'cle/train-labels-idx1-ubyte', reason }])
      expect(kept).toEqual({})
    }
  })

  it('shows kept files in the status where the server has none, ready once all four are there', async () => {
    const { contents, rows } = smallCatalogue()
    const kept: KeptFiles = {}
    const files = rows.map((row, i) => picked(`cle/${row.uncompressedFile}`, contents[i]))
    await importPickedFiles(files, () => false, kept, tools, rows)
    const server: MnistStatus = {
      directory: '/vide',
      ready: false,
      files: MNIST_CATALOGUE.map((row) => ({
        key: row.key,
        file: row.file,
        present: false,
        size: 0,
        expectedSize: row.size,
        expectedSha256: row.sha256,
        sha256: null,
        verified: false,
      })),
    }
    const status = statusWithKept(server, kept, '(navigateur)', rows)
    expect(status.ready).toBe(true)
    expect(status.directory).toBe('/vide')
    expect(status.files[1]).toEqual({
      key: 'train-labels',
      file: 'train-labels-idx1-ubyte',
      present: true,
      size: 5000,
      expectedSize: 5000,
      expectedSha256: rows[1].uncompressedSha256,
      sha256: rows[1].uncompressedSha256,
      verified: true,
      form: 'uncompressed',
    })
    expect(statusWithKept(null, {}, '(navigateur)').files.map((f) => [f.present, f.verified])).toEqual(
      Array(4).fill([false, false]),
    )
  })
})
