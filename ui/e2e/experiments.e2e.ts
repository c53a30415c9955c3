// The guided experiments against the real engine worker and the development MNIST set:
// the refusal before any data, an untrained network left idle, and the first twenty updates.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { useE2E, waitForMnistLoaded } from './harness'

const e2e = useE2E()

// Records the type of every message the page posts to a worker, so a test can prove that a
// click sent nothing to the engine.
function recordWorkerPosts() {
  const posted: string[] = []
  ;(window as unknown as { __posted: string[] }).__posted = posted
  const original = Worker.prototype.postMessage
  Worker.prototype.postMessage = function (this: Worker, message: unknown, ...rest: unknown[]) {
    posted.push(String((message as { type?: unknown })?.type))
    return (original as (...args: unknown[]) => void).call(this, message, ...rest)
  } as typeof Worker.prototype.postMessage
}

const postedTypes = (page: Page) => page.evaluate(() => (window as unknown as { __posted: string[] }).__posted.slice())

async function openExperiments(page: Page) {
  await page.click('.view-button[data-view="experiences"]')
  await page.locator('.experiments').waitFor({ state: 'visible' })
}

const figureValue = (page: Page, label: string) => page.locator(`[data-figure="${label}"] .value`).innerText()
const figureDetail = (page: Page, label: string) => page.locator(`[data-figure="${label}"] .detail-line`).innerText()

describe('guided experiments', () => {
  it('refuses to launch before MNIST is loaded and posts nothing to the engine', async () => {
    const page = await e2e.context.newPage()
    await page.addInitScript(recordWorkerPosts)
    // Without the status and the files the start-up never loads MNIST: the page stays without data.
    await page.route('**/__dev/mnist/**', (route) => route.abort())
    await page.goto(e2e.baseUrl)
    await openExperiments(page)
    await page.click('[data-experiment="2"]')
    const before = await postedTypes(page)
    // The recorder works: start-up has already sent the (empty) list of drawn digits.
    expect(before).toContain('userDigits')
    await page.click('[data-testid="launch"]')
    await expect(page.locator('[data-testid="launch-message"]').innerText()).resolves.toBe(
      'Chargez d’abord le dataset MNIST (écran Données).',
    )
    // Give any stray message time to leave before comparing.
    await page.waitForTimeout(300)
    expect(await postedTypes(page)).toEqual(before)
    await expect(page.locator('.view-button[aria-current="page"]').getAttribute('data-view')).resolves.toBe(
      'experiences',
    )
    await page.close()
  })

  it('leaves experiment 1 untrained: "prêt, pas encore entraîné", 0 / 10 epochs, no figures', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await openExperiments(page)
    await page.click('[data-experiment="1"]')
    await page.click('[data-testid="launch"]')
    // Launching moves to the training view; the experiments view keeps its state meanwhile.
    await page.waitForFunction(
      () => document.querySelector('.view-button[aria-current="page"]')?.getAttribute('data-view') === 'entrainement',
    )
    await openExperiments(page)
    await page.locator('[data-figure="État"]').waitFor({ state: 'visible', timeout: 60_000 })
    // Nothing asked the engine to train: after a while it is still idle.
    await page.waitForTimeout(500)
    expect(await figureValue(page, 'État')).toBe('prêt, pas encore entraîné')
    expect(await figureValue(page, 'Epochs')).toBe('0 / 10')
    expect(await figureValue(page, 'Accuracy entraînement')).toBe('-')
    expect(await figureValue(page, 'Accuracy validation')).toBe('-')
    expect(await figureValue(page, 'Loss entr. / valid.')).toBe('- / -')
    expect(await page.locator('[data-testid="launch"]').innerText()).toBe('Relancer')
  })

  it('runs experiment 2 until the engine pauses it after 20 updates and 640 images', async () => {
    const { page } = e2e
    await openExperiments(page)
    await page.click('[data-experiment="2"]')
    await expect(page.locator('[data-testid="settings"]').innerText()).resolves.toMatch(/ · arrêt après 20 batches$/)
    await page.click('[data-testid="launch"]')
    await openExperiments(page)
    // The engine trains in fast mode and pauses on its own; no further click is needed.
    await page.waitForFunction(
      () => document.querySelector('[data-figure="État"] .value')?.textContent?.trim() === 'en pause',
      undefined,
      { timeout: 90_000 },
    )
    expect(await figureValue(page, 'Mises à jour')).toBe('20')
    expect(await figureDetail(page, 'Mises à jour')).toBe('640 images vues')
    // A history point per batch: the loss curve the protocol points to has its 20 points.
    // A script text, not a function: the test runner would rewrite a dynamic import inside one.
    const points = await page.evaluate(`(async () => (await import('/src/core/store.ts')).appState.history.length)()`)
    expect(points).toBe(20)
    await expect(page.locator('[data-testid="live-line"]').innerText()).resolves.toContain('2. Les tout premiers pas')

    // The evaluation on the test set answers with a score and its confusion matrix.
    await page.click('[data-testid="evaluate"]')
    await page.locator('[data-testid="test-result"]').waitFor({ state: 'visible', timeout: 60_000 })
    await expect(page.locator('[data-testid="test-result"]').innerText()).resolves.toMatch(
      /^Test : \d+,\d\d % · loss \d+,\d{3}$/,
    )
    await expect(page.locator('table.confusion tbody tr').count()).resolves.toBe(10)
    await page.screenshot({ path: '../build/e2e-experiments-2.png', fullPage: true })
  })
})
