// The models panel (experience view) in browser development mode (models kept in the page's memory) against the
// real engine worker: save, list, load with its history replayed, delete.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { useE2E, waitForMnistLoaded } from './harness'
import { createNetwork } from './trainingHelpers'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })
const SHOTS = '../build/e2e-models'

const panel = (page: Page) => page.locator('[data-testid="models-panel"]')
const success = (page: Page) => panel(page).locator('[data-testid="models-success"]')

async function createAndRun(page: Page, fields: Record<string, string>): Promise<void> {
  await page.click('.view-button[data-view="entrainement"]')
  await createNetwork(page, fields)
  await page.click('[data-testid="run-button"]')
  await page.locator('[data-testid="run-button"][disabled]').waitFor({ timeout: 120_000 })
  // The models panel lives in the experience view (and in "Mes chiffres"), not beside training.
  await page.click('.view-button[data-view="experience"]')
}

describe('models panel', () => {
  it('saves the trained network with Enter and lists it as the active model', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await createAndRun(page, { epochs: '2', hidden: '64, 32' })
    await expect(panel(page).innerText()).resolves.toContain('Aucun modèle sauvegardé pour l’instant.')

    const field = panel(page).locator('input[name="modelName"]')
    await field.fill('  Deux epochs  ')
    await field.press('Enter')
    await expect(success(page).innerText()).resolves.toBe('Modèle « Deux epochs » écrit sur le disque.')
    await expect(field.inputValue()).resolves.toBe('')
    const entries = panel(page).locator('li.entry')
    await expect(entries.count()).resolves.toBe(1)
    const entry = entries.first()
    await expect(entry.locator('.info').innerText()).resolves.toMatch(
      /^Deux epochs\n\d\d\/\d\d\/\d{4} \d\d:\d\d · 784 → 64 → 32 → 10 · \d+ Ko$/,
    )
    await expect(entry.locator('.accuracy b').innerText()).resolves.toMatch(/^\d+,\d\d %$/)
    await expect(entry.locator('.actions').innerText()).resolves.toContain('✓ chargé')
    await expect(panel(page).locator('[data-testid="active-badge"]').innerText()).resolves.toBe('Actif : Deux epochs')
    await panel(page).screenshot({ path: `${SHOTS}/saved-panel.png` })
  })

  it('loads the model back over a new network and replays its stored history', async () => {
    const { page } = e2e
    // Another network, of another shape: the stored model is no longer the active one.
    await createAndRun(page, { epochs: '1', hidden: '16' })
    await expect(panel(page).locator('[data-testid="active-badge"]').count()).resolves.toBe(0)
    await page.click('.view-button[data-view="historique"]')
    await expect(page.locator('[data-testid="epoch-b"]').innerText()).resolves.toBe('1')

    await page.click('.view-button[data-view="experience"]')
    await panel(page).getByRole('button', { name: 'Charger' }).click()
    // The training view shows its panels only for a network with a training setup, which a
    // loaded model has not: the engine's status line tells that the load happened.
    await page.waitForFunction(() =>
      document.querySelector('[data-testid="engine-status"]')?.textContent?.includes('784 → 64 → 32 → 10'),
    )

    await page.click('.view-button[data-view="historique"]')
    const rewind = page.locator('[data-testid="rewind"]')
    await expect(page.locator('[data-testid="epoch-b"]').innerText()).resolves.toBe('2')
    await expect(rewind.locator('[data-side="B"] h3').innerText()).resolves.toMatch(
      /^Epoch 2 - après 2 epoch\(s\) : entraînement \d+,\d %, validation \d+,\d %$/,
    )
    await expect(rewind.locator('[data-side="B"] .map').count()).resolves.toBe(64)
    // The epoch charts come from the stored record: two epochs at x = 1 and 2.
    await expect(page.locator('[data-chart="loss-epoch"] .line-chart-legend').innerText()).resolves.toContain(
      'loss validation',
    )
    await page.screenshot({ path: `${SHOTS}/loaded-history-1440.png`, fullPage: true })
  })

  it('deletes in two steps', async () => {
    const { page } = e2e
    await createAndRun(page, { epochs: '1', hidden: '16' })
    await panel(page).getByRole('button', { name: 'Supprimer Deux epochs' }).click()
    await expect(panel(page).locator('li.entry .actions').innerText()).resolves.toContain('Supprimer ?')
    await panel(page).getByRole('button', { name: 'Non' }).click()
    await expect(panel(page).locator('li.entry .actions').innerText()).resolves.not.toContain('Supprimer ?')
    await expect(panel(page).locator('li.entry').count()).resolves.toBe(1)

    await panel(page).getByRole('button', { name: 'Supprimer Deux epochs' }).click()
    await panel(page).getByRole('button', { name: 'Oui' }).click()
    await expect(success(page).innerText()).resolves.toBe('Modèle supprimé.')
    await expect(panel(page).innerText()).resolves.toContain('Aucun modèle sauvegardé pour l’instant.')
    expect(e2e.pageErrors).toEqual([])
  })
})
