// Importing MNIST from a folder in browser development mode, on the real data set: the dev
// server serves an empty folder, the learner picks a folder holding the files in both forms
// (and one damaged copy), and the page recognises, keeps and loads them. The real files come
// from `make real-mnist`.
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, describe, expect, it } from 'vitest'
import { useE2E, waitForMnistLoaded } from './harness'

const realMnist = fileURLToPath(new URL('../../build/real-mnist', import.meta.url))
const emptyDevFolder = mkdtempSync(join(tmpdir(), 'quorvane-empty-mnist-'))
const e2e = useE2E({ mnistDir: emptyDevFolder })

/** cle/ holds the training images as the catalogue's archive and a damaged test-label archive;
 * cle/brut/ holds the other three files uncompressed. */
function learnersFolder(): string {
  const root = mkdtempSync(join(tmpdir(), 'quorvane-import-'))
  const folder = join(root, 'cle')
  mkdirSync(join(folder, 'brut'), { recursive: true })
  copyFileSync(join(realMnist, 'gzip/train-images-idx3-ubyte.gz'), join(folder, 'train-images-idx3-ubyte.gz'))
  writeFileSync(join(folder, 't10k-labels-idx1-ubyte.gz'), Buffer.from([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3]))
  for (const name of ['train-labels-idx1-ubyte', 't10k-images-idx3-ubyte', 't10k-labels-idx1-ubyte']) {
    copyFileSync(join(realMnist, 'uncompressed', name), join(folder, 'brut', name))
  }
  return folder
}

const folder = learnersFolder()
afterAll(() => {
  rmSync(join(folder, '..'), { recursive: true, force: true })
  rmSync(emptyDevFolder, { recursive: true, force: true })
})

describe('MNIST import in browser development mode', () => {
  it('imports the real files from a picked folder, reports a refused copy, and loads 60 000 / 10 000 images', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await expect(page.locator('[data-key="train-images"]').innerText()).resolves.toContain('absent')

    const chooser = page.waitForEvent('filechooser')
    await page.locator('[data-testid="import-button"]').click()
    await (await chooser).setFiles(folder)

    await waitForMnistLoaded(page, 120_000)
    const report = page.locator('[data-testid="import-report"] li')
    await expect(report.allInnerTexts()).resolves.toEqual([
      '✓ train-images : importé depuis cle/train-images-idx3-ubyte.gz',
      '✓ train-labels : importé depuis cle/brut/train-labels-idx1-ubyte (non compressé)',
      '✓ test-images : importé depuis cle/brut/t10k-images-idx3-ubyte (non compressé)',
      '✓ test-labels : importé depuis cle/brut/t10k-labels-idx1-ubyte (non compressé)',
      'cle/t10k-labels-idx1-ubyte.gz refusé : archive gzip illisible : données gzip invalides ou tronquées',
      'Les quatre fichiers sont en place.',
    ])
    await expect(page.locator('[data-testid="train-count"]').innerText()).resolves.toBe('60\u202f000 images')
    await expect(page.locator('[data-testid="test-count"]').innerText()).resolves.toBe('10\u202f000 images')
    await expect(page.locator('[data-key="test-labels"]').innerText()).resolves.toContain('✓ intègre (non compressé)')
    await expect(page.locator('[data-testid="import-button"]').count()).resolves.toBe(0)
    await page.locator('[data-panel="files"]').screenshot({ path: '../build/e2e-mnist-import.png' })
    expect(e2e.pageErrors).toEqual([])
  })
})
