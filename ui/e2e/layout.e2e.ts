// The smallest window the application opens at (1100 × 700): every view reads without sideways
// scrolling of the page, before and after a training, and the places where text used to collide
// or wrap apart keep their room. Screenshots of every view at both window sizes are kept in
// build/e2e-layout for a look.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { VIEWS } from '@/core/nav'
import { useE2E, waitForMnistLoaded } from './harness'
import { trainToTheEnd } from './trainingHelpers'

const e2e = useE2E({ viewport: { width: 1100, height: 700 } })
const SHOTS = '../build/e2e-layout'

/** How far the page scrolls sideways: its scroll width beyond its width, in CSS pixels. */
const sidewaysOverflow = (page: Page) =>
  page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth)

/** Shows each view in turn; for each: no sideways scrolling, and a full-page screenshot. */
async function everyView(page: Page, state: string): Promise<void> {
  const size = page.viewportSize()!.width
  for (const view of VIEWS) {
    await page.click(`.view-button[data-view="${view.id}"]`)
    await page.locator('main > :not(.last-error):not(dialog)').first().waitFor()
    // Canvases take their width from a resize observer, one frame after the view is shown.
    await page.waitForTimeout(150)
    expect({ view: view.id, overflow: await sidewaysOverflow(page) }).toEqual({ view: view.id, overflow: 0 })
    await page.screenshot({ path: `${SHOTS}/${state}-${view.id}-${size}.png`, fullPage: true })
  }
}

describe('the smallest window', () => {
  it('shows every view without sideways scrolling before any network', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await everyView(page, 'fresh')
  })

  it('gives the course demonstrations their controls under the picture when beside it is too narrow', async () => {
    const { page } = e2e
    await page.click('.view-button[data-view="cours"]')
    const widths = await page
      .locator('.course-demo-controls')
      .evaluateAll((els) => els.map((el) => Math.round(el.getBoundingClientRect().width)))
    expect(widths.length).toBeGreaterThanOrEqual(3)
    // Not the 76 px they were squeezed into beside a 420 px picture.
    for (const width of widths) expect(width).toBeGreaterThanOrEqual(260)
  })

  it('keeps the training view’s figures whole and its sticky controls short, after a training', async () => {
    const { page } = e2e
    await trainToTheEnd(page, 2)
    await everyView(page, 'trained')
    await page.click('.view-button[data-view="entrainement"]')
    const figures = page.locator('[data-testid="key-figures"] .kpi')
    await expect(figures.count()).resolves.toBe(9)
    // Each value on one line and inside its box ("1 456 / 1 719", "9 021 img/s" used to wrap).
    const values = await page.locator('[data-testid="key-figures"] .value .live-text').evaluateAll((els) =>
      els.map((el) => {
        const lineHeight = parseFloat(getComputedStyle(el).lineHeight)
        return {
          text: el.textContent,
          lines: Math.round(el.getBoundingClientRect().height / lineHeight),
          fits: el.scrollWidth <= el.clientWidth,
        }
      }),
    )
    for (const value of values) expect(value).toEqual({ text: value.text, lines: 1, fits: true })
    const controls = await page.locator('[data-testid="train-controls"]').boundingBox()
    expect(controls!.height).toBeLessThanOrEqual(0.35 * 700)
    // Modes, run and the four steps on one line: the last step on a second one made the panel taller.
    const buttonTops = await page
      .locator('[data-testid="train-controls"] > .row button')
      .evaluateAll((els) => els.map((el) => Math.round(el.getBoundingClientRect().top)))
    expect(buttonTops).toHaveLength(7)
    expect(new Set(buttonTops).size).toBe(1)
  })

  it('moves no figure when a value reaches its widest or falls to a dash, at both window sizes', async () => {
    // At 1440 px the row wrapped the moment "Images vues" reached seven digits: the sticky panel
    // grew and the buttons moved under the pointer.
    const { page } = e2e
    const boxes = () =>
      page.locator('[data-testid="key-figures"] .kpi').evaluateAll((els) =>
        els.map((el) => {
          const box = el.getBoundingClientRect()
          return [box.x, box.y, box.width, box.height].map(Math.round)
        }),
      )
    // The value's own text node is rewritten, so Vue's next update still finds it.
    const values = page.locator('[data-testid="key-figures"] .value .live-text')
    const shownTexts = await values.evaluateAll((els) => els.map((el) => (el.firstChild as Text).data))
    const write = (texts: string[]) =>
      values.evaluateAll((els, texts) => els.forEach((el, i) => ((el.firstChild as Text).data = texts[i])), texts)
    const widest = await values.evaluateAll((els) => els.map((el) => el.closest<HTMLElement>('.kpi')!.dataset.widest!))
    const showEverywhere = (which: 'widest' | 'dash') => write(which === 'widest' ? widest : widest.map(() => '-'))
    for (const viewport of [
      { width: 1100, height: 700 },
      { width: 1440, height: 900 },
    ]) {
      await page.setViewportSize(viewport)
      await page.waitForTimeout(150)
      const shown = await boxes()
      await showEverywhere('widest')
      expect(await page.locator('[data-figure="Images vues"] .value').innerText()).toMatch(/^\d{1,3}(\s\d{3})+$/)
      expect({ viewport, boxes: await boxes() }).toEqual({ viewport, boxes: shown })
      await showEverywhere('dash')
      expect({ viewport, boxes: await boxes() }).toEqual({ viewport, boxes: shown })
    }
    await write(shownTexts)
    await page.setViewportSize({ width: 1100, height: 700 })
  })

  it('shows every view without sideways scrolling at the default window size too', async () => {
    const { page } = e2e
    await page.setViewportSize({ width: 1440, height: 900 })
    await everyView(page, 'trained')
  })

  it('starts both weight grids of the history at the same height, however long a heading', async () => {
    // At 1440 px, B's heading (its epoch's accuracies) wraps and A's does not.
    const { page } = e2e
    await page.click('.view-button[data-view="historique"]')
    const rewind = page.locator('[data-testid="rewind"]')
    const tops = await Promise.all(
      ['A', 'B'].map((side) =>
        rewind.locator(`[data-side="${side}"] .weight-maps`).evaluate((el) => el.getBoundingClientRect().top),
      ),
    )
    // The heights of the headings' text: the heading boxes themselves share their row's height.
    const headings = await Promise.all(
      ['A', 'B'].map((side) =>
        rewind.locator(`[data-side="${side}"] h3`).evaluate((el) => {
          const text = document.createRange()
          text.selectNodeContents(el)
          return Math.round(text.getBoundingClientRect().height)
        }),
      ),
    )
    // The fault shows only when one heading wraps and the other does not.
    expect(headings[1]).toBeGreaterThan(headings[0])
    expect(tops[1]).toBe(tops[0])
  })
})
