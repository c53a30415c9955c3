import { describe, expect, it } from 'vitest'
import type { FileProgress, MnistImportReport } from '@/core/types'
import {
  digestPreview,
  downloadThenLoad,
  fileContent,
  fileStateCell,
  formatFileSize,
  importReportLines,
  mainAction,
  mirrorFailures,
  progressRatio,
} from './dataFiles'

describe('file table', () => {
  it.each([
    [9_912_422, '9,9 Mo'],
    [28_881, '28,9 Ko'],
    [1_000_000, '1000,0 Ko'],
    [1_000_001, '1,0 Mo'],
    [0, '0,0 Ko'],
  ])('a file of %i bytes shows %s', (size, text) => {
    expect(formatFileSize({ present: true, size })).toBe(text)
  })

  it('shows a dash for an absent file', () => {
    expect(formatFileSize({ present: false, size: 0 })).toBe('-')
  })

  it.each([
    ['train-images', 'images · entraînement'],
    ['train-labels', 'étiquettes · entraînement'],
    ['test-images', 'images · test'],
    ['test-labels', 'étiquettes · test'],
  ])('names the content of %s', (key, text) => {
    expect(fileContent(key)).toBe(text)
  })

  it('cuts the digest to 16 characters', () => {
    expect(digestPreview('440fcabf73cc546fa21475e81ea370265605f56be210a4024d2ca8f203523609')).toBe('440fcabf73cc546f…')
  })
})

describe('download progress', () => {
  const entry = (state: FileProgress['state'], received: number, total: number | null): FileProgress => ({
    state,
    received,
    total,
  })

  it.each([
    ['half received', entry('téléchargement', 50, 100), 0.5],
    ['no size announced, still running', entry('téléchargement', 5000, null), 0],
    ['no size announced, verified', entry('vérifié', 5000, null), 1],
    ['no size announced, already present', entry('déjà présent', 0, null), 1],
    ['an announced size of 0', entry('téléchargement', 10, 0), 0],
    ['more than announced', entry('téléchargement', 150, 100), 1],
  ])('%s gives ratio %s', (_, e, ratio) => {
    expect(progressRatio(e)).toBe(ratio)
  })

  it('shows the progress bar only during a download and for files with an entry', () => {
    const file = { present: true, verified: true }
    const running = entry('téléchargement', 1, 4)
    expect(fileStateCell(file, running, true)).toEqual({ kind: 'progress', ratio: 0.25, text: 'téléchargement' })
    expect(fileStateCell(file, running, false).text).toBe('✓ intègre')
    expect(fileStateCell(file, undefined, true).text).toBe('✓ intègre')
    expect(fileStateCell({ ...file, form: 'uncompressed' }, undefined, false).text).toBe('✓ intègre (non compressé)')
    expect(fileStateCell({ present: true, verified: false }, undefined, false).text).toBe('✗ empreinte différente')
    expect(fileStateCell({ present: false, verified: false }, undefined, false).text).toBe('absent')
  })

  it('lists mirror failures in file order, naming the next mirror only when one follows', () => {
    const failed: FileProgress = {
      state: 'échec miroir',
      received: 0,
      total: null,
      url: 'https://a.example/t10k.gz',
      message: 'le serveur a répondu HTTP 404 : fichier introuvable',
      detail: 'The requested URL returned error: 404',
      nextMirror: true,
    }
    const lastMirror = {
      ...failed,
      url: 'https://b.example/train.gz',
      message: 'délai dépassé : le serveur ne répond pas',
      detail: 'Connection timed out after 30001 milliseconds',
      nextMirror: false,
    }
    expect(
      mirrorFailures({
        'test-labels': failed,
        'train-images': lastMirror,
        'train-labels': entry('vérifié', 1, 1),
      }),
    ).toEqual([
      {
        text: 'train-images : échec sur https://b.example/train.gz (délai dépassé : le serveur ne répond pas).',
        detail: 'Connection timed out after 30001 milliseconds',
      },
      {
        text: 'test-labels : échec sur https://a.example/t10k.gz (le serveur a répondu HTTP 404 : fichier introuvable), essai du miroir suivant.',
        detail: 'The requested URL returned error: 404',
      },
    ])
  })
})

describe('import report', () => {
  it('says per file what was imported, already there, refused with each reason, or missing', () => {
    const report: MnistImportReport = {
      folder: '/media/cle',
      status: { directory: '/d/mnist', ready: false, files: [] },
      files: [
        {
          key: 'train-images',
          outcome: 'imported',
          form: 'gzip',
          source: '/media/cle/train-images-idx3-ubyte.gz',
          refused: [],
        },
        {
          key: 'train-labels',
          outcome: 'imported',
          form: 'uncompressed',
          source: '/media/cle/b/train-labels-idx1-ubyte',
          refused: [
            {
              source: '/media/cle/train-labels-idx1-ubyte.gz',
              reason: 'archive gzip illisible : données gzip invalides ou tronquées',
            },
          ],
        },
        { key: 'test-images', outcome: 'present', form: null, source: null, refused: [] },
        {
          key: 'test-labels',
          outcome: 'refused',
          form: null,
          source: null,
          refused: [
            {
              source: '/media/cle/t10k-labels-idx1-ubyte',
              reason: 'taille inattendue : 12 octets au lieu de 10\u202f008',
            },
          ],
        },
      ],
    }
    expect(importReportLines(report)).toEqual([
      { kind: 'imported', text: '✓ train-images : importé depuis /media/cle/train-images-idx3-ubyte.gz' },
      {
        kind: 'imported',
        text: '✓ train-labels : importé depuis /media/cle/b/train-labels-idx1-ubyte (non compressé)',
      },
      {
        kind: 'reason',
        text: '/media/cle/train-labels-idx1-ubyte.gz refusé : archive gzip illisible : données gzip invalides ou tronquées',
      },
      { kind: 'present', text: '✓ test-images : déjà en place' },
      { kind: 'refused', text: '✗ test-labels : aucun fichier accepté' },
      {
        kind: 'reason',
        text: '/media/cle/t10k-labels-idx1-ubyte refusé : taille inattendue : 12 octets au lieu de 10\u202f008',
      },
      { kind: 'summary', text: 'Il manque encore : test-labels.' },
    ])
    const complete = { ...report, files: report.files.map((f) => ({ ...f, outcome: 'present' as const, refused: [] })) }
    expect(importReportLines(complete).at(-1)).toEqual({ kind: 'summary', text: 'Les quatre fichiers sont en place.' })
  })
})

describe('main action', () => {
  it.each([
    [{ ready: false, trainLoaded: false, downloading: false, loading: false }, 'Télécharger MNIST (11 Mo)', false],
    [{ ready: false, trainLoaded: false, downloading: true, loading: false }, 'Téléchargement…', true],
    [{ ready: true, trainLoaded: false, downloading: false, loading: false }, 'Charger le dataset', false],
    [{ ready: true, trainLoaded: false, downloading: false, loading: true }, 'Décompression…', true],
  ])('%j reads %s', (flags, label, disabled) => {
    expect(mainAction(flags)).toMatchObject({ label, disabled })
  })

  it('offers nothing once the files are loaded', () => {
    expect(mainAction({ ready: true, trainLoaded: true, downloading: false, loading: false })).toEqual({
      kind: 'loaded',
    })
  })

  it.each([
    [true, ['download', 'info', 'load']],
    [false, ['download', 'info']],
  ])('after a download, loads the datasets only when ready (%s)', async (ready, calls) => {
    const seen: string[] = []
    await downloadThenLoad({
      downloadMnist: async () => {
        seen.push('download')
      },
      loadHostInfo: async () => {
        seen.push('info')
      },
      loadMnist: async () => {
        seen.push('load')
      },
      isReady: () => ready,
    })
    expect(seen).toEqual(calls)
  })
})
