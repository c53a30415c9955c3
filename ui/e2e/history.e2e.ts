// The history view against the real engine worker and the development MNIST set: a 3-epoch
// training replayed, and the first layer's weights compared between two checkpoints.
import { describe, expect, it } from 'vitest'
import type { Locator } from 'playwright-core'
import { useE2E, waitForMnistLoaded } from './harness'
import { trainToTheEnd } from './trainingHelpers'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })
const SHOTS = '../build/e2e-history'

/** The canvas pixels of a weight map, to compare maps with each other. */
const mapPixels = (map: Locator) => map.evaluate((c) => (c as HTMLCanvasElement).toDataURL())

/** Clicks a chart at data x, given the x range its points span (plot from x = 48 to W − 12). */
async function clickChart(chart: Locator, x: number, [x0, x1]: [number, number]): Promise<void> {
  const canvas = chart.locator('canvas')
  const width = await canvas.evaluate((c) => c.clientWidth)
  const plotWidth = width - 48 - 12
  await canvas.click({ position: { x: 48 + ((x - x0) / (x1 - x0)) * plotWidth, y: 60 } })
}

describe('history view', () => {
  it('asks for a training before there is any history', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await page.click('.view-button[data-view="historique"]')
    await expect(page.locator('[data-testid="no-history"]').innerText()).resolves.toContain('Pas encore d’historique.')
  })

  it('after a 3-epoch training compares epoch 0 with epoch 3, B having followed the checkpoints', async () => {
    const { page } = e2e
    await trainToTheEnd(page, 3)
    await page.click('.view-button[data-view="historique"]')
    const rewind = page.locator('[data-testid="rewind"]')
    await expect(page.locator('[data-testid="epoch-b"]').innerText()).resolves.toBe('3')
    await expect(rewind.locator('select[name="epochA"]').inputValue()).resolves.toBe('0')
    await expect(rewind.locator('[data-side="A"] h3').innerText()).resolves.toBe(
      'Epoch 0 - initialisation aléatoire, avant toute image',
    )
    await expect(rewind.locator('[data-side="B"] h3').innerText()).resolves.toMatch(
      /^Epoch 3 - après 3 epoch\(s\) : entraînement \d+,\d %, validation \d+,\d %$/,
    )
    const mapsA = rewind.locator('[data-side="A"] .map canvas')
    const mapsB = rewind.locator('[data-side="B"] .map canvas')
    await expect(mapsA.count()).resolves.toBe(64)
    await expect(mapsB.count()).resolves.toBe(64)
    // Training moved the weights: neuron 0's map differs between the epochs.
    expect(await mapPixels(mapsA.first())).not.toBe(await mapPixels(mapsB.first()))
    await expect(page.locator('[data-testid="difference"] figcaption').first().innerText()).resolves.toBe(
      'Neurone 0, epoch 0',
    )

    // The six charts, with the loss per epoch drawn at x = 1, 2, 3.
    await expect(page.locator('[data-chart]').count()).resolves.toBe(6)
    await page.screenshot({ path: `${SHOTS}/compare-0-3-1440.png`, fullPage: true })
  })

  it('moves B with a click on an epoch chart and picks a neuron from either grid', async () => {
    const { page } = e2e
    const rewind = page.locator('[data-testid="rewind"]')
    // x = 1.4 is nearest to checkpoint 1; x = 2.5 is as near 2 as 3 and takes 2.
    await clickChart(page.locator('[data-chart="loss-epoch"]'), 1.4, [1, 3])
    await expect(page.locator('[data-testid="epoch-b"]').innerText()).resolves.toBe('1')
    await clickChart(page.locator('[data-chart="accuracy-epoch"]'), 2.5, [1, 3])
    await expect(page.locator('[data-testid="epoch-b"]').innerText()).resolves.toBe('2')
    await expect(rewind.locator('[data-side="B"] h3').innerText()).resolves.toMatch(/^Epoch 2 - après 2 epoch\(s\)/)

    await rewind.locator('[data-side="B"] .map[data-neuron="5"]').click()
    await expect(page.locator('[data-testid="difference"] figcaption').first().innerText()).resolves.toBe(
      'Neurone 5, epoch 0',
    )
    await expect(rewind.locator('[data-side="A"] .map.selected').getAttribute('data-neuron')).resolves.toBe('5')

    // A = B: the two maps match and the difference is all background.
    await rewind.locator('select[name="epochA"]').selectOption('2')
    await page.waitForFunction(
      () => document.querySelector('[data-testid="difference"] figcaption')?.textContent === 'Neurone 5, epoch 2',
    )
    const maps = page.locator('[data-testid="difference"] canvas')
    await expect
      .poll(async () => (await mapPixels(maps.nth(0))) === (await mapPixels(maps.nth(1))), { timeout: 5000 })
      .toBe(true)
    const lit = await maps.nth(2).evaluate((c) => {
      const canvas = c as HTMLCanvasElement
      const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data
      let count = 0
      for (let i = 0; i < data.length; i += 4) if (data[i] !== 11 || data[i + 1] !== 16 || data[i + 2] !== 32) count++
      return count
    })
    expect(lit).toBe(0)
    expect(e2e.pageErrors).toEqual([])
  })
})
