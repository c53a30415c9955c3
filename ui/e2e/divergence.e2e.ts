// A run that diverges (momentum 1,5) against the real engine worker: its NaN losses reach
// the page as NaN, and every view that shows a loss says plainly that it diverged, without a
// page error.
import { describe, expect, it } from 'vitest'
import { useE2E, waitForMnistLoaded } from './harness'
import { createNetwork } from './trainingHelpers'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })
const SHOTS = '../build/e2e-divergence'

/** The first epoch record's losses as the page holds them, as texts ("NaN", "null", "2.3"). */
// A script text, not a function: the test runner would rewrite a dynamic import inside one.
const EPOCH_LOSSES_SCRIPT = `(async () => {
  const { latestSnapshot } = await import('/src/core/state.ts')
  const record = latestSnapshot.value.epochs[0]
  return [String(record.trainLoss), String(record.valLoss)]
})()`

const lossFigure = () => e2e.page.locator('[data-testid="key-figures"] [data-figure="Loss (epoch)"] .value').innerText()

describe('a diverged run', () => {
  it('is told in the key figures, the curves, the inspection and the history', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await page.click('.view-button[data-view="entrainement"]')
    // A momentum of 1,5, sent as typed: each step is larger than the last, until the weights
    // overflow and the loss is NaN.
    await createNetwork(page, { momentum: '1.5', batchSize: '8', epochs: '1' })
    // Batch after batch until the running loss (shown until the epoch ends) is no longer a number.
    for (let k = 1; k <= 300 && (await lossFigure()) !== 'divergée'; k++) {
      await page.click('[data-step="batch"]')
      await page.waitForFunction(
        (n) =>
          document
            .querySelector('[data-testid="key-figures"] [data-figure="Batch"] .value')
            ?.textContent?.startsWith(`${n} /`),
        k,
      )
    }
    const view = page.locator('.train-view')
    await expect(lossFigure()).resolves.toBe('divergée')
    await expect(view.locator('[data-testid="diverged"]').innerText()).resolves.toContain('La loss a divergé')
    await page.screenshot({ path: `${SHOTS}/training-midway-1440.png`, fullPage: true })

    await page.click('[data-testid="run-button"]')
    // Disabled once the only epoch is done.
    await page.locator('[data-testid="run-button"][disabled]').waitFor({ timeout: 90_000 })

    const engineLoss = await page.evaluate<string[]>(EPOCH_LOSSES_SCRIPT)
    // Not null: the validation set is there, its loss is what diverged.
    expect(engineLoss.every((text) => ['NaN', 'Infinity', '-Infinity'].includes(text))).toBe(true)

    await expect(view.locator('[data-testid="diverged"]').innerText()).resolves.toContain('La loss a divergé')
    // The curves follow the run only while on screen.
    await view.locator('[data-testid="curves"]').scrollIntoViewIfNeeded()
    await expect(
      view.locator('[data-testid="curves"] [data-testid="chart-undrawn"]').first().innerText(),
    ).resolves.toMatch(/^\d+ points? non tracés? : la valeur a divergé \(NaN ou infini\)\.$/)
    await page.screenshot({ path: `${SHOTS}/training-1440.png`, fullPage: true })

    await page.click('.view-button[data-view="inspection"]')
    const answer = page.locator('[data-testid="answer-diverged"]')
    await answer.waitFor()
    await expect(answer.innerText()).resolves.toContain('Ce réseau a divergé')
    await expect(page.locator('[data-testid="backprop"]').innerText()).resolves.toContain('Loss = -ln(')
    await expect(page.locator('[data-testid="backprop"] b.mono').first().innerText()).resolves.toBe('divergée')
    await page.screenshot({ path: `${SHOTS}/inspection-1440.png`, fullPage: true })

    await page.click('.view-button[data-view="historique"]')
    const history = page.locator('.history-view')
    await expect(history.locator('[data-testid="diverged"]').innerText()).resolves.toContain('La loss a divergé')
    await expect(
      history.locator('[data-chart="loss-epoch"] [data-testid="chart-undrawn"]').innerText(),
    ).resolves.toContain('non tracé')
    await page.screenshot({ path: `${SHOTS}/history-1440.png`, fullPage: true })
    expect(e2e.pageErrors).toEqual([])
  })

  it('with a learning rate of 10 is told too, its loss staying a number far above guessing', async () => {
    const { page } = e2e
    await page.click('.view-button[data-view="entrainement"]')
    // The form is folded away under the first network: createNetwork opens it.
    await createNetwork(page, { learningRate: '10', momentum: '0.9', batchSize: '32' })
    await page.click('[data-testid="run-button"]')
    await page.locator('[data-testid="run-button"][disabled]').waitFor({ timeout: 90_000 })
    const told = 'La loss est bien au-dessus de celle du hasard (2,303'
    await expect(page.locator('.train-view [data-testid="diverged"]').innerText()).resolves.toContain(told)
    await page.click('.view-button[data-view="historique"]')
    await expect(page.locator('.history-view [data-testid="diverged"]').innerText()).resolves.toContain(told)
    expect(e2e.pageErrors).toEqual([])
  })
})
