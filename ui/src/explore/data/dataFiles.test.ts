import { describe, expect, it } from 'vitest'
import type { FileProgress } from '@/core/types'
import {
  digestPreview,
  downloadThenLoad,
  fileContent,
  fileStateCell,
  formatFileSize,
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
    expect(fileStateCell({ present: true, verified: false }, undefined, false).text).toBe('✗ empreinte différente')
    expect(fileStateCell({ present: false, verified: false }, undefined, false).text).toBe('absent')
  })

  it('lists mirror failures in file order with their address and reason', () => {
    const failed: FileProgress = {
      state: 'échec miroir',
      received: 0,
      total: null,
      url: 'https://a.example/t10k.gz',
      message: 'HTTP 404',
    }
    expect(
      mirrorFailures({
        'test-labels': failed,
        'train-images': { ...failed, url: 'https://a.example/train.gz', message: 'délai dépassé' },
        'train-labels': entry('vérifié', 1, 1),
      }),
    ).toEqual([
      'train-images : échec sur https://a.example/train.gz (délai dépassé), essai du miroir suivant.',
      'test-labels : échec sur https://a.example/t10k.gz (HTTP 404), essai du miroir suivant.',
    ])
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
