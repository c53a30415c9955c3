// The shell in browser development mode, as a learner first meets it: start-up on the data
// view, the development MNIST loaded without a click, the engine ready, the side bar, the
// about dialog.
import { describe, expect, it } from 'vitest'
import { useE2E } from './harness'

const e2e = useE2E()

const VIEW_IDS = ['cours', 'donnees', 'entrainement', 'inspection', 'historique', 'experience', 'mes-chiffres', 'experiences']

describe('shell start-up', () => {
  it('starts on the data view, loads the development MNIST and gets "ready" from the engine', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await expect(page.title()).resolves.toBe('Quorvane')
    const buttons = page.locator('nav .view-button')
    await expect(buttons.evaluateAll((els) => els.map((el) => (el as HTMLElement).dataset.view))).resolves.toEqual(VIEW_IDS)
    await expect(page.locator('.view-button[aria-current="page"]').getAttribute('data-view')).resolves.toBe('donnees')
    // Start-up reads the status, then the four files, decodes them and posts them to the
    // engine; its "ready" answer sets the marker. Both can take seconds on a busy machine.
    await page.waitForFunction(() => document.documentElement.dataset.mnist === 'loaded', undefined, { timeout: 60_000 })
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready', undefined, { timeout: 60_000 })
    await expect(page.locator('[data-testid="engine-status"]').innerText()).resolves.toContain('Mode navigateur de développement')
    await expect(page.locator('[role="alert"]').count()).resolves.toBe(0)
    await page.screenshot({ path: '../build/e2e-shell-start.png' })
  })

  it('shows every view from the side bar and marks it current', async () => {
    const { page } = e2e
    for (const id of VIEW_IDS) {
      await page.click(`.view-button[data-view="${id}"]`)
      await expect(page.locator('.view-button[aria-current="page"]').getAttribute('data-view')).resolves.toBe(id)
      await expect(page.locator('main').innerText()).resolves.not.toBe('')
    }
  })

  it('opens the about dialog with F1 and closes it with Escape', async () => {
    const { page } = e2e
    const dialog = page.locator('dialog.about-dialog')
    await expect(dialog.isVisible()).resolves.toBe(false)
    await page.keyboard.press('F1')
    await dialog.waitFor({ state: 'visible' })
    await expect(dialog.innerText()).resolves.toContain('Quorvane 0.1.0')
    // The primary button has the focus as the dialog opens.
    await expect(page.evaluate(() => document.activeElement?.textContent?.trim())).resolves.toBe('Fermer')
    await page.screenshot({ path: '../build/e2e-shell-about.png' })
    await page.keyboard.press('Escape')
    await dialog.waitFor({ state: 'hidden' })
    // Opening again still works after an Escape.
    await page.keyboard.press('F1')
    await dialog.waitFor({ state: 'visible' })
    await page.click('dialog.about-dialog button.primary')
    await dialog.waitFor({ state: 'hidden' })
  })
})
