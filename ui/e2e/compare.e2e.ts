// Each digit's progress and the comparison with a saved model, against the real engine worker:
// two short runs that differ only in learning rate, the first saved, then compared. Figures
// shown are checked against the engine's own answers, asked through the page's store.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { useE2E, waitForMnistLoaded } from './harness'
import { createNetwork } from './trainingHelpers'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })
const SHOTS = '../build/e2e-compare'
const panel = (page: Page) => page.locator('[data-testid="models-panel"]')

async function createAndRun(page: Page, learningRate: string): Promise<void> {
  await page.click('.view-button[data-view="entrainement"]')
  await createNetwork(page, { epochs: '2', hidden: '16', learningRate })
  await page.click('[data-testid="run-button"]')
  await page.locator('[data-testid="run-button"][disabled]').waitFor({ timeout: 120_000 })
}

/** The engine's figures, asked through the same store module the page runs (Vite serves it once). */
// A script text, not a function: the test runner would rewrite a dynamic import inside one.
const FIGURES_SCRIPT = `(async () => {
  const store = await import('/src/core/store.ts')
  const client = await import('/src/core/engineClient.ts')
  const snapshot = store.latestSnapshot.value
  const scores = {}
  for (const epoch of snapshot.checkpointEpochs) {
    const reply = await client.engineRequest((requestId) => ({ type: 'evaluateCheckpoint', requestId, epoch, on: 'validation' }))
    scores[epoch] = reply.evaluation
  }
  return {
    test: await store.evaluate('test'),
    scores,
    shown: JSON.parse(JSON.stringify(store.appState.checkpointScores?.byEpoch ?? {})),
    epochs: snapshot.epochs,
    compared: JSON.parse(JSON.stringify(store.appState.comparison?.meta ?? null)),
  }
})()`

interface Figures {
  test: { confusion: number[][] }
  scores: Record<number, { accuracy: number }>
  shown: Record<number, unknown>
  epochs: { epoch: number; valAccuracy: number }[]
  compared: { training: { config: { learningRate: number } }; test: { confusion: number[][] } }
}

/** The engine's figures, asked through the same store module the page runs (Vite serves it once). */
const engineFigures = (page: Page) => page.evaluate(FIGURES_SCRIPT) as Promise<Figures>

const rate = (row: number[], r: number) => row[r] / row.reduce((a, b) => a + b, 0)
const percent = (v: number) => `${(v * 100).toFixed(1).replace('.', ',')} %`

describe('comparing two runs', () => {
  it('saves a first run, trains a second with another learning rate and lays the first over it', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await createAndRun(page, '0.05')
    await page.click('.view-button[data-view="experience"]')
    const field = panel(page).locator('input[name="modelName"]')
    await field.fill('Taux fort')
    await field.press('Enter')
    await panel(page).locator('[data-testid="models-success"]').waitFor()
    await createAndRun(page, '0.005')

    await page.click('.view-button[data-view="historique"]')
    // Each checkpoint's validation score, filled one by one: checkpoints 0, 1 and 2.
    await page.waitForFunction(() => !document.querySelector('[data-testid="digit-progress-filling"]'))
    await page.locator('[data-testid="digit-matrix-heading"]').waitFor()
    const option = page.locator('select[name="compareWith"] option', { hasText: 'Taux fort' })
    await page.locator('select[name="compareWith"]').selectOption((await option.getAttribute('value'))!)
    await page.locator('[data-testid="comparison"] [data-matrix="difference"]').waitFor({ timeout: 60_000 })
    const figures = await engineFigures(page)

    // The digit chart's scores are the engine's per-checkpoint evaluations, and those after an
    // epoch agree with its validation record.
    expect(Object.keys(figures.shown).sort()).toEqual(['0', '1', '2'])
    expect(figures.shown).toEqual(figures.scores)
    for (const record of figures.epochs) {
      expect(figures.scores[record.epoch + 1].accuracy).toBe(record.valAccuracy)
    }
    await expect(page.locator('[data-testid="digit-progress-set"]').innerText()).resolves.toMatch(
      /sur les 5\s000 images de validation/,
    )

    // The saved run's curves on the six charts, named in the legends.
    for (const chart of ['loss-epoch', 'accuracy-epoch', 'loss-images', 'accuracy-images']) {
      const legend = await page.locator(`[data-chart="${chart}"] .line-chart-legend`).innerText()
      expect(legend).toContain('(actuel)')
      expect(legend).toContain('(« Taux fort »)')
    }
    const comparedPixels = await page.locator('[data-chart="loss-epoch"] canvas').evaluate((c) => {
      const canvas = c as HTMLCanvasElement
      const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data
      let count = 0
      for (let i = 0; i < data.length; i += 4)
        if (Math.abs(data[i] - 232) < 12 && Math.abs(data[i + 1] - 121) < 12 && Math.abs(data[i + 2] - 249) < 12)
          count++
      return count
    })
    expect(comparedPixels).toBeGreaterThan(20)
    expect(figures.compared.training.config.learningRate).toBe(0.05)

    // Per-digit bars and the difference matrix against the two test evaluations.
    const mine = figures.test.confusion
    const theirs = figures.compared.test.confusion
    for (let d = 0; d < 10; d++) {
      const pair = page.locator(`[data-testid="digit-pairs"] [data-digit="${d}"]`)
      await expect(pair.locator('.values [data-side="current"]').innerText()).resolves.toBe(percent(rate(mine[d], d)))
      await expect(pair.locator('.values [data-side="compared"]').innerText()).resolves.toBe(
        percent(rate(theirs[d], d)),
      )
    }
    const cells = await page
      .locator('[data-matrix="difference"] tbody tr')
      .evaluateAll((rows) => rows.map((row) => Array.from(row.querySelectorAll('td'), (td) => td.textContent!.trim())))
    const expected = mine.map((row, r) =>
      row.map((count, c) => {
        const delta = count - theirs[r][c]
        return delta === 0 ? '' : delta > 0 ? `+${delta}` : String(delta)
      }),
    )
    expect(cells).toEqual(expected)
    await expect(page.locator('[data-testid="setting-differences"]').innerText()).resolves.toBe(
      'Learning rate : 0,005 (actuel) contre 0,05 (« Taux fort »)',
    )
    await page.screenshot({ path: `${SHOTS}/compare-1440.png`, fullPage: true })
  })

  it('keeps the comparison across views, shows a cell’s images and fits the smallest window', async () => {
    const { page } = e2e
    await page.click('.view-button[data-view="donnees"]')
    await page.click('.view-button[data-view="historique"]')
    await expect(page.locator('[data-testid="compared-badge"]').innerText()).resolves.toBe('Comparé à « Taux fort »')

    const error = page.locator('[data-testid="digit-progress"] td.clickable').first()
    const count = Number(await error.innerText())
    await error.click()
    // The cell's images come from the engine: wait for them rather than read the strip once.
    await expect.poll(() => page.locator('[data-testid="digit-drill-strip"] button').count()).toBe(count)

    await page.setViewportSize({ width: 1100, height: 700 })
    const overflow = await page.evaluate(() => {
      const view = document.querySelector('.history-view') as HTMLElement
      return view.scrollWidth - view.clientWidth
    })
    expect(overflow).toBeLessThanOrEqual(0)
    await page.screenshot({ path: `${SHOTS}/compare-1100.png`, fullPage: true })

    await page.click('[data-testid="remove-comparison"]')
    await expect(page.locator('[data-testid="comparison"]').count()).resolves.toBe(0)
    await expect(page.locator('[data-chart="loss-epoch"] .line-chart-legend').innerText()).resolves.not.toContain(
      '(actuel)',
    )
    expect(e2e.pageErrors).toEqual([])
  })
})
