// Creating and running networks from the training view's form, as a learner does.
import type { Locator, Page } from 'playwright-core'

/**
 * The training form, unfolded. The view is waited for first: on its first showing, the view's
 * code may still be arriving after the click that opened it.
 */
export async function openTrainForm(page: Page): Promise<Locator> {
  await page.locator('.train-view').waitFor()
  const form = page.locator('[data-testid="train-form"]')
  if (!(await form.isVisible())) await page.click('[data-testid="form-toggle"]')
  return form
}

/** Opens the form when it is folded away, fills these fields (by name) and creates the network. */
export async function createNetwork(page: Page, values: Record<string, string>): Promise<void> {
  const form = await openTrainForm(page)
  for (const [name, value] of Object.entries(values)) await form.locator(`[name="${name}"]`).fill(value)
  await form.getByRole('button', { name: 'Créer ce réseau' }).click()
  await form.waitFor({ state: 'hidden' })
}

/** A network of the standard setup trained for `epochs` epochs, run from the training view to its end. */
export async function trainToTheEnd(page: Page, epochs: number): Promise<void> {
  await page.click('.view-button[data-view="entrainement"]')
  await createNetwork(page, { epochs: String(epochs) })
  await page.click('[data-testid="run-button"]')
  // The run button stays disabled once the last epoch is done.
  await page.locator('[data-testid="run-button"][disabled]').waitFor({ timeout: 120_000 })
}
