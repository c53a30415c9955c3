// The inspection view against the real engine worker and the development MNIST set (2 000 test
// images). The tests share one page and run in order on the network the first one trains.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { useE2E, waitForMnistLoaded } from './harness'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })
const SHOTS = '../build/e2e-inspect'

// Counts the inspection requests the page sends to the engine.
function countInspections() {
  const counter = { inspect: 0 }
  ;(window as unknown as { __sent: typeof counter }).__sent = counter
  const Original = window.Worker
  window.Worker = class extends Original {
    postMessage(message: unknown, transfer?: unknown) {
      if ((message as { type?: string })?.type === 'inspect') counter.inspect++
      return super.postMessage(message, transfer as Transferable[])
    }
  }
}
const inspectionsSent = (page: Page) =>
  page.evaluate(() => (window as unknown as { __sent: { inspect: number } }).__sent.inspect)

/** Where the answer's panel starts, in whole CSS pixels from the window's top. */
const answerTop = (page: Page) =>
  page.locator('[data-testid="answer"]').evaluate((el) => Math.round(el.getBoundingClientRect().top) || 0)
const indexField = (page: Page) => page.locator('input[name="testIndex"]')
const formula = (page: Page) => page.locator('[data-testid="formula"]')
const numberOf = (text: string) => Number(text.replace(',', '.'))

/** The engine's z of the selected neuron, from its grid cell's tooltip ("… : 1,2345"). */
async function engineZ(page: Page, layer: number): Promise<number> {
  const title = await page
    .locator(`[data-layer-box="${layer}"] .neuron-grid`)
    .first()
    .locator('.cell.selected')
    .getAttribute('title')
  return numberOf(title!.split(' : ')[1])
}

/** Waits for the reply to the inspection of this index (its verdict and formula on screen). */
async function waitForInspection(page: Page, index: number): Promise<void> {
  await page.waitForFunction(
    (i) => (document.querySelector('input[name="testIndex"]') as HTMLInputElement | null)?.value === String(i),
    index,
  )
  await page.locator('[data-testid="reinspect"]:not([disabled])').waitFor()
  await formula(page).waitFor()
}

describe('inspection view', () => {
  it('explains a test image after a training: the neuron’s re-summed sum lands on the engine’s z', async () => {
    const { page } = e2e
    await page.addInitScript(countInspections)
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await page.click('.view-button[data-view="inspection"]')
    await expect(page.locator('.inspect-view .callout').innerText()).resolves.toContain('Aucun réseau dans le moteur.')

    await page.click('.view-button[data-view="entrainement"]')
    const form = page.locator('[data-testid="train-form"]')
    await form.locator('[name="epochs"]').fill('1')
    await form.getByRole('button', { name: 'Créer ce réseau' }).click()
    await form.waitFor({ state: 'hidden' })
    await page.click('[data-testid="run-button"]')
    await page.locator('[data-testid="run-button"][disabled]').waitFor({ timeout: 90_000 })

    await page.click('.view-button[data-view="inspection"]')
    await waitForInspection(page, 0)
    // Three layer boxes for the standard network, and the error grids from layer 2 down to 1.
    await expect(page.locator('[data-layer-box] > div:first-child').allInnerTexts()).resolves.toEqual([
      'couche 1 (64)',
      'couche 2 (32)',
      'sortie (10)',
    ])
    await expect(
      page.locator('[data-hidden-layer]').evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.hiddenLayer)),
    ).resolves.toEqual(['2', '1'])

    // The automatic choice is a first-layer neuron; its formula's sum is the engine's z.
    await expect(page.locator('[data-testid="neuron-computation"] h2').innerText()).resolves.toMatch(
      /^Calcul du neurone \d+ de la couche 1$/,
    )
    const resum = numberOf(await formula(page).locator('[data-term="resum"]').innerText())
    expect(Math.abs(resum - (await engineZ(page, 0)))).toBeLessThanOrEqual(0.0001)
    await expect(page.locator('[data-testid="stale-warning"]').count()).resolves.toBe(0)

    // Output neuron 3: its sum over the 32 activations of layer 2, then softmax.
    await page.locator('[data-layer-box="2"] .cell[data-index="3"]').click()
    await expect(page.locator('[data-testid="neuron-computation"] h2').innerText()).resolves.toBe(
      'Calcul du neurone 3 de la sortie (chiffre 3)',
    )
    await expect(formula(page).innerText()).resolves.toMatch(/→ softmax → p = \d+,\d\d %$/)
    const outResum = numberOf(await formula(page).locator('[data-term="resum"]').innerText())
    expect(Math.abs(outResum - (await engineZ(page, 2)))).toBeLessThanOrEqual(0.0001)
    const barLabels = await page.locator('[data-testid="neuron-computation"] .bar-row .label').allInnerTexts()
    expect(barLabels.every((label) => /^c2·n([0-9]|[12][0-9]|3[01])$/.test(label))).toBe(true)
    await page.screenshot({ path: `${SHOTS}/inspection-1440.png`, fullPage: true })
  })

  it('clamps a typed index to the test set', async () => {
    const { page } = e2e
    await indexField(page).fill('12000')
    await indexField(page).press('Enter')
    await waitForInspection(page, 1999)
    await indexField(page).fill('-3')
    await indexField(page).press('Enter')
    await waitForInspection(page, 0)
  })

  it('evaluates the test set and drills from an error cell to exactly its images, then inspects one', async () => {
    const { page } = e2e
    await page.click('[data-testid="evaluate-button"]')
    await page.locator('[data-testid="accuracy"]').waitFor()
    await expect(page.locator('[data-testid="evaluation"] .row').innerText()).resolves.toMatch(
      /Réussite \d+,\d\d %\s+loss moyenne \d+,\d{4}\s+2000 images/,
    )

    // The largest error cell of the matrix.
    const cells = page.locator('[data-testid="evaluation"] td.clickable')
    const counts = (await cells.allInnerTexts()).map(Number)
    expect(counts.length).toBeGreaterThan(0)
    const k = counts.indexOf(Math.max(...counts))
    const [real, predicted] = await cells.nth(k).evaluate((td) => {
      const row = td.parentElement as HTMLTableRowElement
      return [Number(row.querySelector('th')!.textContent), (td as HTMLTableCellElement).cellIndex - 1]
    })
    await cells.nth(k).click()
    await expect(page.locator('[data-testid="drill-heading"]').innerText()).resolves.toBe(
      `${counts[k]} images de ${real} lues comme des ${predicted}`,
    )
    const thumbs = page.locator('[data-testid="drill-strip"] .strip-item')
    await expect(thumbs.count()).resolves.toBe(counts[k])
    await page.locator('[data-testid="evaluation"]').screenshot({ path: `${SHOTS}/evaluation-panel.png` })

    // A diagonal cell does nothing.
    await page.locator('[data-testid="evaluation"] tbody tr').first().locator('td').first().click()
    await expect(thumbs.count()).resolves.toBe(counts[k])

    const index = Number(await thumbs.first().getAttribute('data-index'))
    await thumbs.first().click()
    await waitForInspection(page, index)
    // The thumbnail sits far down; the answer it re-runs is brought to the top of the window.
    await expect.poll(() => answerTop(page)).toBe(0)
    await expect(page.locator('[data-testid="verdict"]').innerText()).resolves.toMatch(new RegExp(`^${predicted} = `))
    await expect(page.locator('[data-testid="answer"] h2').innerText()).resolves.toContain(
      `(étiquette réelle : ${real}, erreur)`,
    )
    // A small remark in the heading, not bold like the verdict.
    await expect(
      page.locator('[data-testid="answer"] h2 .muted').evaluate((el) => getComputedStyle(el).fontWeight),
    ).resolves.toBe('400')
    await expect(page.locator('[data-testid="backprop"] p').first().innerText()).resolves.toMatch(
      /Loss = -ln\(p\[\d\]\) = \d+,\d{4} \(0 si le réseau/,
    )
  })

  it('opens the image handed over by the data view, and inspects it again when it is already shown', async () => {
    const { page } = e2e
    await page.click('.view-button[data-view="donnees"]')
    await page.locator('[data-testid="set"]').selectOption('test')
    await page.locator('.gallery .cell[data-index="42"]').click()
    const ask = page.getByRole('button', { name: 'Demander au réseau →' })
    await ask.click()
    await waitForInspection(page, 42)
    await expect(page.locator('.view-button.current').getAttribute('data-view')).resolves.toBe('inspection')
    // The hand-over brings the answer about the image to the top of the window.
    await expect.poll(() => answerTop(page)).toBe(0)

    const before = await inspectionsSent(page)
    await page.click('.view-button[data-view="donnees"]')
    await ask.click()
    await waitForInspection(page, 42)
    await page.waitForFunction((n) => (window as unknown as { __sent: { inspect: number } }).__sent.inspect > n, before)
    expect(e2e.pageErrors).toEqual([])
  })
})
