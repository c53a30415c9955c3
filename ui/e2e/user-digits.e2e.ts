// The personal-digits view against the real engine worker, in browser development mode (digits
// kept in local storage): adding with the keyboard, evaluating, deleting, retraining with the
// drawings, and the drawings still there after a reload.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { useE2E, waitForMnistLoaded } from './harness'
import { drawStrokes, ONE, SEVEN } from './drawingHelpers'
import { trainToTheEnd } from './trainingHelpers'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })
const SHOTS = '../build/e2e-user-digits'

const view = (page: Page) => page.locator('.user-data-view')
const pad = (page: Page) => view(page).locator('[data-testid="drawing-pad"]')
const heading = (page: Page) => view(page).locator('[data-testid="dataset-panel"] h2')
const addMessage = (page: Page) => view(page).locator('[data-testid="add-message"]')
const currentLabel = (page: Page) => view(page).locator('[data-testid="current-label"]')

/** Draws, waits for the "sera enregistré ainsi" preview to be ready, and presses Enter. */
async function drawAndEnter(page: Page, strokes: typeof ONE): Promise<void> {
  await drawStrokes(page, pad(page), strokes)
  await view(page).locator('[data-testid="add-drawing"]:not([disabled])').waitFor()
  await pad(page).press('Enter')
}

async function storedLabels(page: Page): Promise<number[]> {
  return page.evaluate(() =>
    JSON.parse(localStorage.getItem('quorvane-user-digits') ?? '[]').map((d: { label: number }) => d.label),
  )
}

describe('my digits view', () => {
  it('adds drawings with Enter and the digit keys, advancing the label automatically', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await page.click('.view-button[data-view="mes-chiffres"]')
    await expect(heading(page).innerText()).resolves.toBe('Votre dataset : 0 dessin')
    await view(page).getByText('Aucun dessin pour l’instant.').waitFor()
    await expect(view(page).locator('[data-testid="evaluate"]').isDisabled()).resolves.toBe(true)

    // Enter on an empty pad adds nothing.
    await pad(page).focus()
    await pad(page).press('Enter')
    await expect(storedLabels(page)).resolves.toEqual([])

    await drawAndEnter(page, ONE)
    await expect(addMessage(page).innerText()).resolves.toBe('« 0 » ajouté.')
    await expect(currentLabel(page).innerText()).resolves.toBe('1')
    await expect(pad(page).getAttribute('data-empty')).resolves.toBe('true')
    await expect(heading(page).innerText()).resolves.toBe('Votre dataset : 1 dessin')

    await drawAndEnter(page, ONE)
    await expect(addMessage(page).innerText()).resolves.toBe('« 1 » ajouté.')

    // Auto-advance off, then 7 from the keyboard: the next two drawings are both 7s.
    await view(page).getByLabel('enchaîner 0, 1, 2… 9 automatiquement').uncheck()
    await pad(page).press('7')
    await expect(currentLabel(page).innerText()).resolves.toBe('7')
    await drawAndEnter(page, SEVEN)
    await expect(addMessage(page).innerText()).resolves.toBe('« 7 » ajouté.')
    await drawAndEnter(page, SEVEN)
    await expect(heading(page).innerText()).resolves.toBe('Votre dataset : 4 dessins')
    await expect(storedLabels(page)).resolves.toEqual([0, 1, 7, 7])
    await expect(view(page).locator('.bar-column[data-digit="7"] .num').innerText()).resolves.toBe('2')
    await expect(
      view(page)
        .locator('[data-testid="drawings-panel"] .group')
        .evaluateAll((els) =>
          els.map((e) => `${(e as HTMLElement).dataset.label}:${e.querySelectorAll('.thumb').length}`),
        ),
    ).resolves.toEqual(['0:1', '1:1', '7:2'])
    // The MNIST comparison covers the labels drawn.
    await view(page).locator('[data-testid="ink-summary"]').waitFor()
    await expect(view(page).locator('.card[data-digit="3"] figcaption').nth(1).innerText()).resolves.toBe('vous (0)')
  })

  it('evaluates the network on the drawings next to the MNIST test set, then deletes in two steps', async () => {
    const { page } = e2e
    await trainToTheEnd(page, 1)
    await page.click('.view-button[data-view="mes-chiffres"]')
    await view(page).locator('[data-testid="evaluate"]').click()
    const results = view(page).locator('[data-testid="results-panel"]')
    await results.waitFor({ timeout: 60_000 })
    await expect(results.locator('h2').innerText()).resolves.toBe('2. Résultat : Entraînement standard')
    await expect(results.locator('[data-testid="test-score"]').innerText()).resolves.toMatch(
      /^Test MNIST\n\d+,\d %\n2\s000 images$/i,
    )
    const personal = await results.locator('[data-testid="personal-score"]').innerText()
    expect(personal).toMatch(/^Vos dessins\n\d+,\d %\n4 dessins, \d erreurs?$/i)
    await expect(results.locator('[data-testid="gap"]').innerText()).resolves.toMatch(/^Écart\n[+-]?\d+,\d pts$/i)
    await expect(view(page).locator('[data-testid="drawings-panel"] h2').innerText()).resolves.toBe('3. Vos dessins')
    // Every drawing is marked with the network's answer.
    const marked = view(page).locator('.thumb.ok, .thumb.bad')
    await expect(marked.count()).resolves.toBe(4)
    await page.screenshot({ path: `${SHOTS}/evaluated.png`, fullPage: true })

    // Deleting a drawing the network got wrong lowers the error count at once.
    const errorsBefore = Number(/(\d) erreur/.exec(personal)![1])
    const victim =
      (await view(page).locator('.thumb.bad').count()) > 0
        ? view(page).locator('.thumb.bad').first()
        : view(page).locator('.thumb').first()
    const wasWrong = await victim.evaluate((e) => e.classList.contains('bad'))
    await victim.hover()
    await victim.getByRole('button', { name: /^Supprimer ce dessin de \d$/ }).click()
    await victim.getByRole('button', { name: 'Non' }).click()
    await expect(view(page).locator('.thumb').count()).resolves.toBe(4)
    await victim.hover()
    await victim.getByRole('button', { name: /^Supprimer ce dessin de \d$/ }).click()
    await victim.getByRole('button', { name: 'Suppr.' }).click()
    await expect(heading(page).innerText()).resolves.toBe('Votre dataset : 3 dessins')
    const after = await results.locator('[data-testid="personal-score"]').innerText()
    expect(after).toMatch(new RegExp(`4 dessins, ${wasWrong ? errorsBefore - 1 : errorsBefore} erreurs?$`))
  })

  it('sets up "MNIST + mes dessins" whose epoch holds the drawings, and keeps them across a reload', async () => {
    const { page } = e2e
    // The network trained above was never saved: retraining asks first.
    await view(page).locator('[data-testid="retrain"]').click()
    const confirm = view(page).locator('[data-testid="retrain-confirm"]')
    await confirm.getByRole('button', { name: 'Le sauvegarder d’abord' }).click()
    await expect(
      page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.getAttribute('name')),
    ).resolves.toBe('modelName')
    await expect(page.locator('.view-button.current').getAttribute('data-view')).resolves.toBe('mes-chiffres')
    await view(page).locator('[data-testid="retrain"]').click()
    await confirm.getByRole('button', { name: 'Remplacer sans sauvegarder' }).click()
    // The development set: 8 000 training images less 5 000 for validation, plus 3 drawings.
    // The previous network's figure shows until the engine's first snapshot of the new one.
    await page
      .locator('[data-figure="Image de l’epoch"] .value', { hasText: /^0 \/ 3\s003$/ })
      .waitFor({ timeout: 30_000 })
    await expect(page.locator('body').innerText()).resolves.toContain('MNIST + mes dessins')

    await page.reload()
    await waitForMnistLoaded(page)
    await page.click('.view-button[data-view="mes-chiffres"]')
    await expect(heading(page).innerText()).resolves.toBe('Votre dataset : 3 dessins')
    await expect(view(page).locator('.thumb').count()).resolves.toBe(3)
    await page.screenshot({ path: `${SHOTS}/after-reload.png`, fullPage: true })
  })

  it('both drawing views fit the smallest window without sideways scrolling', async () => {
    const { page } = e2e
    await page.setViewportSize({ width: 1100, height: 700 })
    for (const id of ['mes-chiffres', 'experience']) {
      await page.click(`.view-button[data-view="${id}"]`)
      await page.locator('[data-testid="drawing-pad"]:visible').waitFor()
      const overflow = await page.evaluate(() => {
        const main = document.querySelector('main')!
        return main.scrollWidth - main.clientWidth
      })
      expect(overflow, id).toBeLessThanOrEqual(0)
      await page.screenshot({ path: `${SHOTS}/small-${id}.png` })
    }
  })
})
