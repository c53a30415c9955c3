// The data view in browser development mode: the development MNIST set loaded at start-up,
// its figures, the paged and filtered gallery, and one image shown as bytes. Expected values
// are read from the very files the dev server serves, not written down here.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { gunzipSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { devMnistDir, ensureDevMnist, useE2E, waitForMnistLoaded } from './harness'

const e2e = useE2E()

interface IdxSet {
  labels: Uint8Array
  images: Uint8Array
}

function readSet(prefix: string): IdxSet {
  ensureDevMnist()
  const labels = gunzipSync(readFileSync(join(devMnistDir, `${prefix}-labels-idx1-ubyte.gz`))).subarray(8)
  const images = gunzipSync(readFileSync(join(devMnistDir, `${prefix}-images-idx3-ubyte.gz`))).subarray(16)
  return { labels, images }
}

const group = (n: number) => new Intl.NumberFormat('fr-FR').format(n)
const countsOf = (labels: Uint8Array) => Array.from({ length: 10 }, (_, d) => labels.filter((l) => l === d).length)

async function pageText(page: Page): Promise<string> {
  return (await page.locator('[data-testid="page-text"]').innerText()).replace(/[ \n\t]+/g, ' ').trim()
}

async function galleryIndices(page: Page): Promise<number[]> {
  return page
    .locator('.gallery .cell')
    .evaluateAll((cells) => cells.map((c) => Number((c as HTMLElement).dataset.index)))
}

async function clickButton(page: Page, text: string): Promise<void> {
  await page.locator('button', { hasText: text }).click()
}

describe('data view', () => {
  const train = readSet('train')
  const test = readSet('t10k')

  it('shows the development set’s counts after start-up', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    // Start-up reads, decodes and sends the four files; the shell marks the document when done.
    await waitForMnistLoaded(page)
    await page.locator('[data-panel="figures"]').waitFor()
    await expect(page.locator('[data-testid="train-count"]').innerText()).resolves.toBe(
      `${group(train.labels.length)} images`,
    )
    await expect(page.locator('[data-testid="test-count"]').innerText()).resolves.toBe(
      `${group(test.labels.length)} images`,
    )
    await expect(page.locator('[data-panel="files"]').innerText()).resolves.toContain(
      '✓ Fichiers vérifiés, décompressés et chargés en mémoire',
    )
    const columns = await page
      .locator('.class-column')
      .evaluateAll((cols) => cols.map((c) => Array.from(c.querySelectorAll('.num'), (n) => n.textContent!.trim())))
    const trainCounts = countsOf(train.labels)
    const testCounts = countsOf(test.labels)
    expect(columns).toEqual(trainCounts.map((n, d) => [group(n), group(testCounts[d])]))
    // The tallest training bar fills its 110-px box; test bars are scaled to the same largest class.
    const tallest = Math.max(...trainCounts)
    const heights = await page
      .locator('.bar-train')
      .evaluateAll((bars) => bars.map((b) => b.getBoundingClientRect().height))
    expect(Math.max(...heights)).toBeCloseTo(110, 0)
    expect(heights[0]).toBeCloseTo((110 * trainCounts[0]) / tallest, 0)
    await expect(page.locator('.means canvas').count()).resolves.toBe(10)
    expect(e2e.pageErrors.filter((e) => /DataView|PixelMap/.test(e))).toEqual([])
    await page.screenshot({ path: '../build/e2e-data-view-top.png' })
  })

  it('pages and filters the gallery, and "Au hasard" moves to another page', async () => {
    const { page } = e2e
    const pages = Math.ceil(train.labels.length / 48)
    expect(await pageText(page)).toBe(`page 1 / ${group(pages)} · ${group(train.labels.length)} images`)
    expect(await galleryIndices(page)).toEqual(Array.from({ length: 48 }, (_, i) => i))

    await clickButton(page, 'Suivants ›')
    expect(await pageText(page)).toMatch(/^page 2 \//)
    expect((await galleryIndices(page))[0]).toBe(48)

    await page.locator('[data-testid="filter"]').selectOption('7')
    const sevens = train.labels.reduce<number[]>((acc, l, i) => (l === 7 ? [...acc, i] : acc), [])
    expect(await pageText(page)).toBe(
      `page 1 / ${group(Math.ceil(sevens.length / 48))} · ${group(sevens.length)} images`,
    )
    expect(await galleryIndices(page)).toEqual(sevens.slice(0, 48))
    const labels = await page.locator('.gallery .cell-label').allInnerTexts()
    expect(new Set(labels)).toEqual(new Set(['7']))

    await page.locator('[data-testid="filter"]').selectOption('')
    // A random page may repeat the current one (one chance in the page count): a few draws
    // are enough to see it move.
    const before = await galleryIndices(page)
    let moved = false
    for (let draw = 0; draw < 5 && !moved; draw++) {
      await clickButton(page, 'Au hasard')
      moved = (await galleryIndices(page))[0] !== before[0]
    }
    expect(moved).toBe(true)
    const [first] = await galleryIndices(page)
    expect(first % 48).toBe(0)
    expect(await pageText(page)).toBe(`page ${first / 48 + 1} / ${group(pages)} · ${group(train.labels.length)} images`)
  })

  it('shows the picked image’s bytes in the 392-px grid and its row-14 extract', async () => {
    const { page } = e2e
    const [index] = await galleryIndices(page)
    await page.locator(`.gallery .cell[data-index="${index}"]`).click()
    const image = train.images.subarray(index * 784, (index + 1) * 784)
    const detail = page.locator('[data-testid="detail"]')
    await expect(detail.locator('h3').innerText()).resolves.toBe(`Image n° ${index} · étiquette ${train.labels[index]}`)
    const lit = image.filter((b) => b > 0).length
    await expect(detail.innerText()).resolves.toContain(`${lit} pixels sur 784 sont allumés.`)
    const extract = Array.from(image.subarray(398, 414), (b) => (b / 255).toFixed(2).replace('.', ',')).join('  ')
    await expect(detail.locator('[data-testid="extract"]').innerText()).resolves.toBe(`… ${extract} …`)
    await expect(detail.locator('button', { hasText: 'Demander au réseau →' }).count()).resolves.toBe(0)

    // Sample each 14-px cell 3 px inside its top-left corner, clear of the grid lines, and
    // compare with the ink colour of the file's byte.
    const samples = await detail.locator('canvas').evaluate((canvas: HTMLCanvasElement) => {
      const ratio = canvas.width / canvas.clientWidth
      const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data
      const out: number[] = []
      for (let cell = 0; cell < 784; cell++) {
        const x = Math.round(((cell % 28) * 14 + 3) * ratio)
        const y = Math.round((Math.floor(cell / 28) * 14 + 3) * ratio)
        out.push(data[(y * canvas.width + x) * 4])
      }
      return { out, width: canvas.clientWidth }
    })
    expect(samples.width).toBe(392)
    const expectedRed = Array.from(image, (b) => 11 + (255 - 11) * (b / 255))
    samples.out.forEach((red, cell) => expect(Math.abs(red - expectedRed[cell])).toBeLessThanOrEqual(2))
    await page.screenshot({ path: '../build/e2e-data-view-gallery.png', fullPage: true })
  })

  it('on the test set, starts again at page 1 and can hand the image to the inspection view', async () => {
    const { page } = e2e
    await page.locator('[data-testid="set"]').selectOption('test')
    expect(await pageText(page)).toBe(
      `page 1 / ${group(Math.ceil(test.labels.length / 48))} · ${group(test.labels.length)} images`,
    )
    await expect(page.locator('[data-testid="detail"]').innerText()).resolves.toBe(
      'Cliquez sur une image pour voir ses valeurs.',
    )
    await page.locator('.gallery .cell[data-index="5"]').click()
    await clickButton(page, 'Demander au réseau →')
    await expect(page.locator('.view-button[aria-current="page"]').getAttribute('data-view')).resolves.toBe(
      'inspection',
    )
    // The data view is kept alive: coming back finds the same set, page and image.
    await page.click('.view-button[data-view="donnees"]')
    await expect(page.locator('[data-testid="detail"] h3').innerText()).resolves.toBe(
      `Image n° 5 · étiquette ${test.labels[5]}`,
    )
  })
})

/** What the stand-in bridge below leaves on the window for the test to drive. */
type FakeWindow = { __fake: { calls: string[]; emit: (event: unknown) => void; fail: (text: string) => void } }

// A stand-in for the desktop shell's command bridge, installed before the page's code runs so
// that the interface takes its host mode. It reports four absent files and holds the download
// open until the test feeds it progress events and then fails it, as the host does when no
// mirror can be reached.
function installFakeBridge(): void {
  const absent = (key: string, file: string) => ({
    key,
    file,
    present: false,
    size: 0,
    expectedSize: 0,
    expectedSha256: 'c0ffee'.repeat(10) + 'c0ff',
    sha256: null,
    verified: false,
  })
  const status = {
    directory: '/donnees/mnist',
    ready: false,
    files: [
      absent('train-images', 'train-images-idx3-ubyte.gz'),
      absent('train-labels', 'train-labels-idx1-ubyte.gz'),
      absent('test-images', 't10k-images-idx3-ubyte.gz'),
      absent('test-labels', 't10k-labels-idx1-ubyte.gz'),
    ],
  }
  const fake = { calls: [] as string[], emit: (_: unknown) => {}, fail: (_: string) => {} }
  ;(window as unknown as { __fake: typeof fake }).__fake = fake
  ;(window as unknown as { __QUORVANE_BRIDGE__: unknown }).__QUORVANE_BRIDGE__ = {
    channel: (onMessage: (m: unknown) => void) => ({ onMessage }),
    invoke(command: string, args?: { onEvent?: { onMessage: (m: unknown) => void } }) {
      fake.calls.push(command)
      switch (command) {
        case 'data_location':
          return Promise.resolve('/donnees')
        case 'mnist_status':
          return Promise.resolve(status)
        case 'model_list':
          return Promise.resolve([])
        case 'user_digits_load':
          return Promise.resolve('[]')
        case 'mnist_download':
          return new Promise((_, reject) => {
            fake.emit = (m) => args!.onEvent!.onMessage(m)
            fake.fail = (text) => reject(text)
          })
        default:
          return Promise.reject(`commande inattendue : ${command}`)
      }
    },
  }
}

describe('data view download through the host bridge', () => {
  const m1 = 'https://miroir-un.example/train-images-idx3-ubyte.gz'
  const m2 = 'https://miroir-deux.example/train-images-idx3-ubyte.gz'

  it('shows per-file progress and mirror failures, then the final failure, and stays usable', async () => {
    const page = await e2e.context.newPage()
    try {
      await page.addInitScript(installFakeBridge)
      await page.goto(e2e.baseUrl)
      const button = page.locator('[data-panel="files"] button.primary')
      await expect(button.innerText()).resolves.toBe('Télécharger MNIST (11 Mo)')
      await expect(page.locator('[data-key="train-images"]').innerText()).resolves.toContain('absent')
      await expect(page.locator('[data-testid="data-dir"]').innerText()).resolves.toBe('/donnees')

      await button.click()
      await expect(button.innerText()).resolves.toBe('Téléchargement…')
      await expect(button.isDisabled()).resolves.toBe(true)
      const emit = (event: object) => page.evaluate((e) => (window as unknown as FakeWindow).__fake.emit(e), event)
      const bar = page.locator('[data-key="train-images"] .progress span')

      // No size announced: the bar stays empty while bytes arrive.
      await emit({ kind: 'start', key: 'train-images', url: m1, total: null })
      await emit({ kind: 'progress', key: 'train-images', received: 4096, total: null })
      await expect(bar.evaluate((el) => el.getBoundingClientRect().width)).resolves.toBe(0)
      await emit({
        kind: 'mirrorFailed',
        key: 'train-images',
        url: m1,
        cause: 'interrupted',
        message: 'connexion interrompue pendant le transfert',
        detail: 'Connection closed abruptly',
        nextMirror: true,
      })
      await expect(page.locator('[data-panel="files"] .error').allInnerTexts()).resolves.toEqual([
        `train-images : échec sur ${m1} (connexion interrompue pendant le transfert), essai du miroir suivant.\nDétail : Connection closed abruptly`,
      ])

      await emit({ kind: 'start', key: 'train-images', url: m2, total: 1000 })
      await emit({ kind: 'progress', key: 'train-images', received: 250, total: 1000 })
      await expect(bar.evaluate((el) => el.getBoundingClientRect().width)).resolves.toBe(30)
      await expect(page.locator('[data-key="train-images"]').innerText()).resolves.toContain('téléchargement')
      await emit({
        kind: 'mirrorFailed',
        key: 'train-images',
        url: m2,
        cause: 'stalled',
        message: 'transfert bloqué : le serveur n’envoie plus rien',
        detail: 'Operation too slow',
        nextMirror: false,
      })
      await page.screenshot({ path: '../build/e2e-data-view-download.png' })

      const failure = "train-images-idx3-ubyte.gz : aucun miroir n'a fourni un fichier intègre"
      await page.evaluate((text) => (window as unknown as FakeWindow).__fake.fail(text), failure)
      await expect(button.innerText()).resolves.toBe('Télécharger MNIST (11 Mo)')
      await expect(button.isDisabled()).resolves.toBe(false)
      // The last mirror's line names no next one; a mirror was reached, so nothing says offline.
      await expect(page.locator('[data-panel="files"] .error').allInnerTexts()).resolves.toEqual([
        `train-images : échec sur ${m2} (transfert bloqué : le serveur n’envoie plus rien).\nDétail : Operation too slow`,
        failure,
      ])
      await expect(page.locator('.offline').count()).resolves.toBe(0)
      // The status was asked again after the failure, nothing was read, and no dataset panel appeared.
      const calls: string[] = await page.evaluate(() => (window as unknown as FakeWindow).__fake.calls)
      expect(calls.filter((c) => c === 'mnist_status').length).toBe(2)
      expect(calls).not.toContain('mnist_read')
      await expect(page.locator('[data-panel="figures"]').count()).resolves.toBe(0)
      await expect(page.locator('[data-key="train-images"]').innerText()).resolves.toContain('absent')
    } finally {
      await page.close()
    }
  })

  it('says the machine is offline when no mirror could be reached, and offers the import below', async () => {
    const page = await e2e.context.newPage()
    try {
      await page.addInitScript(installFakeBridge)
      await page.goto(e2e.baseUrl)
      await page.locator('[data-panel="files"] button.primary').click()
      const emit = (event: object) => page.evaluate((e) => (window as unknown as FakeWindow).__fake.emit(e), event)
      for (const [url, nextMirror] of [
        [m1, true],
        [m2, false],
      ] as const) {
        await emit({
          kind: 'mirrorFailed',
          key: 'train-images',
          url,
          cause: 'offline',
          message: 'pas de connexion à Internet : nom du serveur introuvable',
          detail: `Could not resolve host: ${new URL(url).host}`,
          nextMirror,
        })
      }
      await page.evaluate(() =>
        (window as unknown as FakeWindow).__fake.fail(
          'train-images-idx3-ubyte.gz : pas de connexion à Internet, aucun miroir n’a pu être joint',
        ),
      )
      const offline = page.locator('.offline')
      await expect(offline.innerText()).resolves.toMatch(
        /^Pas de connexion à Internet : aucun miroir n’a pu être joint/,
      )
      // Below the message: the import and where to copy the files by hand.
      const importBlock = page.locator('[data-testid="mnist-import"]')
      await expect(importBlock.locator('[data-testid="import-button"]').innerText()).resolves.toBe(
        'Importer des fichiers MNIST…',
      )
      await expect(importBlock.locator('[data-testid="mnist-dir"]').innerText()).resolves.toBe('/donnees/mnist')
      await page.locator('[data-panel="files"]').screenshot({ path: '../build/e2e-data-view-offline.png' })
    } finally {
      await page.close()
    }
  })
})
