// The whole lab from the keyboard alone, against the real engine and the development MNIST set:
// load the data, build and train a network, pause, step, pick a neuron, evaluate, inspect an
// image, save and load a model, open and close the about dialog. After the page is opened, the
// only input is Tab, Shift+Tab, Enter, Space, the arrows and Escape; after every Tab the focused
// element must show its ring, and each target must be reachable (focus never stuck on the way).
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { useE2E, waitForMnistLoaded } from './harness'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })

const ALLOWED_KEYS = new Set([
  'Tab',
  'Shift+Tab',
  'Enter',
  'Space',
  'ArrowUp',
  'ArrowDown',
  'ArrowLeft',
  'ArrowRight',
  'Escape',
])

/** Every key of the journey goes through here, so that no other key can slip in. */
async function press(page: Page, key: string): Promise<void> {
  if (!ALLOWED_KEYS.has(key)) throw new Error(`${key} is not a key of the keyboard-only journey`)
  await page.keyboard.press(key)
}

interface Focus {
  /** Focus left the page's elements (the document itself, between the last element and the first). */
  none: boolean
  description: string
  /** A ring is drawn: a keyboard focus with an outline of at least 2 px. */
  ringed: boolean
  /** Something else (a sticky bar, an overlay) lies over the element's centre. */
  covered: boolean
  inDialog: boolean
  matches: boolean
}

function focusNow(page: Page, selector = ':not(*)'): Promise<Focus> {
  return page.evaluate((wanted) => {
    const el = document.activeElement as HTMLElement | null
    if (!el || el === document.body || el === document.documentElement)
      return { none: true, description: 'document', ringed: false, covered: false, inDialog: false, matches: false }
    const style = getComputedStyle(el)
    const box = el.getBoundingClientRect()
    const atCentre = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2)
    const label = (el.getAttribute('aria-label') ?? el.textContent ?? '').trim().replace(/\s+/g, ' ').slice(0, 50)
    return {
      none: false,
      description: `${el.tagName.toLowerCase()} "${label}"`,
      ringed: el.matches(':focus-visible') && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
      covered: atCentre !== null && !el.contains(atCentre) && !atCentre.contains(el),
      inDialog: el.closest('dialog') !== null,
      matches: el.matches(wanted),
    }
  }, selector)
}

/**
 * Presses Tab (or Shift+Tab) until the focused element matches the selector, checking at every
 * stop that the focus is visible. Failing to arrive within the budget means the focus is stuck
 * somewhere, or the target cannot take it.
 */
async function tabTo(page: Page, selector: string, backwards = false, budget = 300): Promise<void> {
  const trail: string[] = []
  for (let i = 0; i < budget; i++) {
    await press(page, backwards ? 'Shift+Tab' : 'Tab')
    const focus = await focusNow(page, selector)
    trail.push(focus.description)
    if (!focus.none && !focus.ringed) throw new Error(`no visible focus on ${focus.description}`)
    if (focus.covered) throw new Error(`the focused ${focus.description} is hidden under another element`)
    if (focus.matches) return
  }
  throw new Error(`${selector} not reached in ${budget} presses; last stops: ${trail.slice(-8).join(', ')}`)
}

async function activate(page: Page, selector: string, backwards = false): Promise<void> {
  await tabTo(page, selector, backwards)
  await press(page, 'Enter')
}

const figureCount = (page: Page, label: string) =>
  page.evaluate(
    (l) =>
      Number(document.querySelector(`[data-figure="${l}"] .value`)?.textContent?.split(' / ')[0].replace(/\D/g, '')),
    label,
  )
const runLabel = (page: Page) => page.locator('[data-testid="run-button"]').innerText()
const shownView = (page: Page) => page.locator('.view-button[aria-current="page"]').getAttribute('data-view')

describe('keyboard-only journey', () => {
  it('loads the data and builds, trains, pauses, steps and explores a network without a pointer', async () => {
    const { page } = e2e
    // The first status says the files are missing, as on a fresh machine: the data view then
    // offers its download button (in the browser development mode it finds the files in place).
    await page.route(
      '**/__dev/mnist/status',
      async (route) => {
        const response = await route.fetch()
        const status = await response.json()
        status.ready = false
        for (const file of status.files) Object.assign(file, { present: false, verified: false, sha256: null })
        await route.fulfill({ response, json: status })
      },
      { times: 1 },
    )
    await page.goto(e2e.baseUrl)
    await page.locator('[data-panel="files"] button.primary', { hasText: 'Télécharger MNIST' }).waitFor()
    await activate(page, '[data-panel="files"] button.primary')
    await waitForMnistLoaded(page)

    // The gallery is one tab stop; ArrowDown goes one row down, Enter shows that image's bytes.
    await tabTo(page, '.gallery .cell')
    const below = await page.evaluate(() => {
      const cells = [...document.querySelectorAll<HTMLElement>('.gallery .cell')]
      const columns = cells.filter((cell) => cell.offsetTop === cells[0].offsetTop).length
      return cells[cells.indexOf(document.activeElement as HTMLElement) + columns].dataset.index
    })
    await press(page, 'ArrowDown')
    await press(page, 'Enter')
    await expect
      .poll(() => page.locator('[data-testid="detail"] h3').innerText())
      .toMatch(new RegExp(`^Image n° ${below} ·`))

    // Build a 3-epoch network: the epochs field is stepped down with the arrows.
    await activate(page, '.view-button[data-view="entrainement"]', true)
    await expect(shownView(page)).resolves.toBe('entrainement')
    await tabTo(page, '[data-testid="train-form"] input[name="epochs"]')
    for (let i = 0; i < 7; i++) await press(page, 'ArrowDown')
    await expect(page.locator('input[name="epochs"]').inputValue()).resolves.toBe('3')
    await activate(page, '[data-testid="train-form"] button.primary')
    await page.locator('[data-testid="train-controls"]').waitFor()

    // The teaching pace (a few images a second) so that the run is still going when Space
    // pauses it: at full speed the development set's epochs last well under a second.
    await activate(page, '[data-mode="paced"]')
    await expect(page.locator('[data-mode="paced"]').getAttribute('aria-pressed')).resolves.toBe('true')
    // Run with Enter on the run button, pause with Space.
    await activate(page, '[data-testid="run-button"]')
    await expect.poll(() => runLabel(page)).toContain('Pause')
    await press(page, 'Space')
    await expect.poll(() => page.locator('[data-testid="engine-status"]').innerText()).toContain('en pause')
    const seen = await figureCount(page, 'Images vues')

    // One phase step: the loop diagram moves on.
    const sentence = await page.locator('[data-testid="loop-sentence"]').innerText()
    await activate(page, '[data-step="phase"]')
    await expect.poll(() => page.locator('[data-testid="loop-sentence"]').innerText()).not.toBe(sentence)
    expect(await figureCount(page, 'Images vues')).toBeGreaterThanOrEqual(seen)

    // Pick a neuron of layer 2 on the diagram with the arrows; its name says which one.
    const diagram = page.locator('[data-testid="network-diagram"]')
    await tabTo(page, '[data-testid="network-diagram"]')
    await expect(diagram.getAttribute('aria-label')).resolves.toContain('neurone 1 de la couche 1 sélectionné')
    await press(page, 'ArrowRight')
    await press(page, 'ArrowDown')
    await press(page, 'ArrowDown')
    // The focus panel below the diagram follows the snapshots once it is on screen.
    await page.locator('[data-testid="focus-panel"]').scrollIntoViewIfNeeded()
    await expect.poll(() => page.locator('[data-testid="focus-panel"] h2').innerText()).toBe('Couche 2, neurone 3')
    await expect(diagram.getAttribute('aria-label')).resolves.toBe(
      'Schéma du réseau : 784 → 64 → 32 → 10, neurone 3 de la couche 2 sélectionné. Flèches pour choisir un autre neurone.',
    )

    // Back to full speed, and Space again finishes the run; then the model is saved.
    await activate(page, '[data-mode="fast"]', true)
    await press(page, 'Space')
    await page.locator('[data-testid="run-button"][disabled]').waitFor({ timeout: 120_000 })
    await activate(page, '[data-testid="save-button"]')
    await expect
      .poll(() => page.locator('[data-testid="save-message"]').innerText(), { timeout: 60_000 })
      .toMatch(/^Modèle « .+ » sauvegardé/)
  })

  it('evaluates, inspects a misclassified image, and loads a saved model without a pointer', async () => {
    const { page } = e2e
    await activate(page, '.view-button[data-view="inspection"]', true)
    const index = page.locator('input[name="testIndex"]')
    await page.locator('[data-testid="verdict"]').waitFor()
    await activate(page, 'button[aria-label="Image suivante"]')
    await expect.poll(() => index.inputValue()).toBe('1')

    // A layer's grid (8 columns) is one tab stop, at the selected neuron; the arrows walk its
    // cells and Enter picks one.
    const grid = '[data-layer-box="0"] .neuron-grid >> nth=0'
    const selectedCell = () => page.locator(`${grid} >> .cell.selected`).getAttribute('data-index')
    const focusedCell = () => page.evaluate(() => (document.activeElement as HTMLElement).dataset.index)
    await tabTo(page, '[data-layer-box="0"] .neuron-grid .cell')
    // The new image's inspection may still move the selection as it arrives: compared once both
    // have settled on the same cell.
    await expect.poll(async () => (await focusedCell()) === (await selectedCell())).toBe(true)
    const start = Number(await selectedCell())
    const rightmost = start % 8 === 7
    await press(page, rightmost ? 'ArrowLeft' : 'ArrowRight')
    await press(page, 'Enter')
    await expect.poll(selectedCell).toBe(String(rightmost ? start - 1 : start + 1))

    await activate(page, '[data-testid="evaluate-button"]')
    await page.locator('[data-testid="accuracy"]').waitFor({ timeout: 60_000 })
    await activate(page, '.confusion .cell-button')
    const first = page.locator('[data-testid="drill-strip"] button').first()
    await first.waitFor()
    const wanted = await first.getAttribute('data-index')
    await activate(page, '[data-testid="drill-strip"] button')
    await expect.poll(() => index.inputValue()).toBe(wanted)

    // A second copy is saved from the models panel, so that the first one can be loaded back.
    await activate(page, '.view-button[data-view="experience"]', true)
    await activate(page, '[data-testid="save-model"]')
    await page.locator('[data-testid="models-success"]').waitFor({ timeout: 60_000 })
    await expect(page.locator('.models-panel .entry').count()).resolves.toBe(2)
    const other = page.locator('.models-panel .entry:not(.active)')
    const otherId = await other.getAttribute('data-model-id')
    await activate(page, '.models-panel .entry:not(.active) .actions button:not([aria-label])')
    await expect
      .poll(() => page.locator('.models-panel .entry.active').getAttribute('data-model-id'), { timeout: 60_000 })
      .toBe(otherId)
  })

  it('opens the about dialog from its footer, keeps the focus inside it, and gives it back on Escape', async () => {
    const { page } = e2e
    await activate(page, '.about-footer button')
    const dialog = page.locator('dialog.about-dialog')
    await dialog.waitFor({ state: 'visible' })
    const opened = await focusNow(page, 'dialog.about-dialog button.primary')
    expect(opened).toMatchObject({ matches: true, ringed: true })
    // Tab cannot leave a modal dialog for the page behind it (the browser's own chrome aside).
    for (let i = 0; i < 3; i++) {
      await press(page, 'Tab')
      const focus = await focusNow(page)
      expect(focus.none || focus.inDialog).toBe(true)
    }
    await press(page, 'Escape')
    await dialog.waitFor({ state: 'hidden' })
    await expect(focusNow(page, '.about-footer button')).resolves.toMatchObject({ matches: true, ringed: true })
    expect(e2e.pageErrors).toEqual([])
  })
})
