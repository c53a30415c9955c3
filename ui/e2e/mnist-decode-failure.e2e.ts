// A damaged MNIST file served by the development server: the decoding worker's check fails and
// the data view shows the same French text the in-page decoding gives, and no dataset is kept.
import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { gzipSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'
import { imageFile, labelFile } from '../src/testing/idxFixtures'
import { useE2E } from './harness'

const folder = mkdtempSync(join(tmpdir(), 'quorvane-damaged-mnist-'))
const files: Record<string, Uint8Array> = {
  // Three images announced, the last byte of the third missing.
  'train-images-idx3-ubyte.gz': imageFile(3).subarray(0, 16 + 3 * 784 - 1),
  'train-labels-idx1-ubyte.gz': labelFile([1, 2, 3]),
  't10k-images-idx3-ubyte.gz': imageFile(2),
  't10k-labels-idx1-ubyte.gz': labelFile([0, 9]),
}
for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), gzipSync(bytes))

/** Records the script of every worker the page starts; installed before the page's code runs. */
function recordWorkers() {
  const started: string[] = []
  ;(window as unknown as { __workers: string[] }).__workers = started
  const Original = window.Worker
  window.Worker = class extends Original {
    constructor(url: string | URL, options?: WorkerOptions) {
      super(url, options)
      started.push(String(url))
    }
  }
}

describe('a damaged MNIST file', () => {
  const e2e = useE2E({ mnistDir: folder })

  it('is refused by the decoding worker with the size message, and nothing is loaded', async () => {
    const { page } = e2e
    await page.addInitScript(recordWorkers)
    await page.goto(e2e.baseUrl)
    await page.click('.view-button[data-view="donnees"]')
    const alert = page.getByRole('alert').filter({ hasText: 'Taille IDX' })
    await alert.waitFor({ timeout: 90_000 })
    expect(await alert.innerText()).toBe('Taille IDX incohérente : 2367 octets, 2368 attendus')
    const workers = await page.evaluate(() => (window as unknown as { __workers: string[] }).__workers)
    expect(workers.some((url) => url.includes('mnistDecoder.worker'))).toBe(true)
    expect(await page.evaluate(() => document.documentElement.dataset.mnist)).not.toBe('loaded')
  })
})
