// The eight views checked by axe-core in their main states, against the real engine and the
// development MNIST set: before any network, with a training paused, with the evaluation and one
// of its confusion cells shown, with the history of a finished run, a drawing answered, and a
// course chapter with its demonstration. The tests share one page and run in order.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { axeViolations, unnamedCanvases, type AxeFinding } from './axe'
import { drawStrokes, SEVEN } from './drawingHelpers'
import { VIEWS } from '@/core/nav'
import { useE2E, waitForMnistLoaded } from './harness'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })

// Moderate findings left in place, each with the reason. Serious and critical ones are never allowed.
const ACCEPTED_MODERATE: Record<string, string> = {}

// The side bar's views, in its order.
const VIEW_IDS = VIEWS.map((view) => view.id)

async function show(page: Page, view: string): Promise<void> {
  await page.click(`.view-button[data-view="${view}"]`)
  await page.locator(`.view-button[data-view="${view}"][aria-current="page"]`).waitFor()
  // A view's code may still be arriving on its first showing; every view opens with its title.
  await page.locator('main h1').waitFor()
}

/** What must be fixed on the page as it stands: a list naming the state, empty when clean. */
async function blocking(page: Page, state: string): Promise<string[]> {
  const findings: AxeFinding[] = await axeViolations(page)
  const problems = findings
    .filter((f) => f.impact === 'serious' || f.impact === 'critical' || !(f.id in ACCEPTED_MODERATE))
    .map((f) => `${state}: ${f.impact} ${f.id} (${f.help}) at ${f.targets.join(' | ')}`)
  const canvases = (await unnamedCanvases(page)).map((c) => `${state}: canvas without a name ${c}`)
  return [...problems, ...canvases]
}

describe('accessibility of every view (axe-core)', () => {
  it('finds nothing to fix in the eight views before any network exists', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    const found: string[] = []
    for (const view of VIEW_IDS) {
      await show(page, view)
      found.push(...(await blocking(page, `${view}, no network`)))
    }
    expect(found).toEqual([])
  })

  it('finds nothing to fix in the training view stopped after an epoch, nor once the run is done', async () => {
    const { page } = e2e
    await show(page, 'entrainement')
    const form = page.locator('[data-testid="train-form"]')
    await form.locator('[name="epochs"]').fill('2')
    await form.getByRole('button', { name: 'Créer ce réseau' }).click()
    await form.waitFor({ state: 'hidden' })
    // A whole epoch stepped: the engine stops after it with the charts, maps and figures filled.
    await page.click('[data-step="epoch"]')
    await page.waitForFunction(() =>
      document.querySelector('[data-figure="Epoch"] .value')?.textContent?.startsWith('2 /'),
    )
    const run = page.locator('[data-testid="run-button"]')
    await expect(run.innerText()).resolves.toContain('Reprendre')
    const found = await blocking(page, 'training paused')
    await run.click()
    await page.locator('[data-testid="run-button"][disabled]').waitFor({ timeout: 120_000 })
    found.push(...(await blocking(page, 'training done')))
    expect(found).toEqual([])
  })

  it('finds nothing to fix in the inspection view with the evaluation and one of its error cells shown', async () => {
    const { page } = e2e
    await show(page, 'inspection')
    await page.locator('[data-testid="evaluate-button"]:not([disabled])').click()
    await page.locator('[data-testid="accuracy"]').waitFor()
    await page.locator('.confusion td.clickable').first().click()
    await page.locator('[data-testid="drill-strip"] button').first().waitFor()
    expect(await blocking(page, 'inspection with evaluation')).toEqual([])
  })

  it('finds nothing to fix in the history of the finished run, nor in the experience view answering a drawing', async () => {
    const { page } = e2e
    await show(page, 'historique')
    await page.locator('[data-testid="rewind"]').waitFor()
    const found = await blocking(page, 'history with checkpoints')
    await show(page, 'experience')
    await drawStrokes(page, page.locator('[data-testid="drawing-pad"]'), SEVEN)
    await page.locator('[data-testid="prediction"]').waitFor()
    found.push(...(await blocking(page, 'experience with a drawing')))
    expect(found).toEqual([])
  })

  it('finds nothing to fix in a course chapter with its demonstration', async () => {
    const { page } = e2e
    await show(page, 'cours')
    await page.click('.toc-entry:has-text("Softmax")')
    expect(await blocking(page, 'course chapter')).toEqual([])
    expect(e2e.pageErrors).toEqual([])
  })
})
