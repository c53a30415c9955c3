// The shell in browser development mode, as a learner first meets it: start-up on the data
// view, the development MNIST loaded without a click, the engine ready, the side bar, the
// about dialog.
import { describe, expect, it } from 'vitest'
import { version } from '../package.json'
import { VIEWS } from '@/core/nav'
import { useE2E } from './harness'

const e2e = useE2E()

// The side bar's views, in its order.
const VIEW_IDS = VIEWS.map((view) => view.id)

describe('shell start-up', () => {
  it('starts on the data view and loads the development MNIST without a click', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await expect(page.title()).resolves.toBe('Quorvane')
    const buttons = page.locator('nav .view-button')
    await expect(buttons.evaluateAll((els) => els.map((el) => (el as HTMLElement).dataset.view))).resolves.toEqual(
      VIEW_IDS,
    )
    await expect(page.locator('.view-button[aria-current="page"]').getAttribute('data-view')).resolves.toBe('donnees')
    // Start-up reads the status, then the four files, decodes them and posts them to the
    // engine; this can take seconds on a busy machine.
    await page.waitForFunction(() => document.documentElement.dataset.mnist === 'loaded', undefined, {
      timeout: 60_000,
    })
    await expect(page.locator('[data-testid="engine-status"]').innerText()).resolves.toContain(
      'Mode navigateur de développement',
    )
  })

  it('gets "ready" from the real engine worker, with no error shown', async () => {
    const { page } = e2e
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready', undefined, {
      timeout: 60_000,
    })
    await expect(page.locator('[role="alert"]').count()).resolves.toBe(0)
    await expect(page.locator('[data-testid="engine-status"]').innerText()).resolves.toContain('Aucun réseau')
  })

  it('shows every view from the side bar, marks it current, and keeps each view alive', async () => {
    const { page } = e2e
    expect(await page.evaluate(() => document.documentElement.dataset.mnistCounts)).toBe('8000/2000')
    expect(await page.evaluate(() => document.documentElement.dataset.mnistFiles)).toBe(
      'verified verified verified verified',
    )
    // Leave a mark of state in the data view: its gallery on another page.
    const firstCell = () => page.locator('.gallery .cell').first().getAttribute('data-index')
    await page.locator('.gallery .cell').first().waitFor()
    await page.locator('button', { hasText: 'Suivants ›' }).click()
    const shownBefore = await firstCell()
    expect(shownBefore).not.toBe('0')
    for (const id of VIEW_IDS) {
      // Left scrolled down, the previous view must not hand its offset to the next one.
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight))
      await page.click(`.view-button[data-view="${id}"]`)
      await expect(page.locator('.view-button[aria-current="page"]').getAttribute('data-view')).resolves.toBe(id)
      await expect(page.locator('main').innerText()).resolves.not.toBe('')
      await expect.poll(() => page.evaluate(() => window.scrollY)).toBe(0)
    }
    await page.click('.view-button[data-view="donnees"]')
    await expect(firstCell()).resolves.toBe(shownBefore)
  })

  it('opens the about dialog with F1 and closes it with Escape', async () => {
    const { page } = e2e
    const dialog = page.locator('dialog.about-dialog')
    await expect(dialog.isVisible()).resolves.toBe(false)
    await page.keyboard.press('F1')
    await dialog.waitFor({ state: 'visible' })
    await expect(dialog.innerText()).resolves.toContain(`Quorvane ${version}`)
    // The primary button has the focus as the dialog opens.
    await expect(page.evaluate(() => document.activeElement?.textContent?.trim())).resolves.toBe('Fermer')
    await page.keyboard.press('Escape')
    await dialog.waitFor({ state: 'hidden' })
    // Opening again still works after an Escape.
    await page.keyboard.press('F1')
    await dialog.waitFor({ state: 'visible' })
    await page.click('dialog.about-dialog button.primary')
    await dialog.waitFor({ state: 'hidden' })
  })

  it('themes controls: a disabled primary button keeps its colours faded and takes no hover border', async () => {
    const { page } = e2e
    const styles = await page.evaluate(() => {
      const probe = document.createElement('div')
      probe.id = 'theme-probe'
      probe.innerHTML = '<button class="primary" disabled>Lancer</button><button class="plain">Étape</button>'
      document.body.prepend(probe)
      const pick = (el: Element) => {
        const s = getComputedStyle(el)
        return { opacity: s.opacity, background: s.backgroundColor, border: s.borderTopColor, cursor: s.cursor }
      }
      return { disabled: pick(probe.children[0]) }
    })
    expect(styles.disabled).toEqual({
      opacity: '0.45',
      background: 'rgb(56, 189, 248)',
      border: 'rgb(56, 189, 248)',
      cursor: 'not-allowed',
    })
    await page.hover('#theme-probe .plain')
    await expect(page.$eval('#theme-probe .plain', (el) => getComputedStyle(el).borderTopColor)).resolves.toBe(
      'rgb(56, 189, 248)',
    )
    await page.hover('#theme-probe .primary')
    await expect(page.$eval('#theme-probe .primary', (el) => getComputedStyle(el).borderTopColor)).resolves.toBe(
      'rgb(56, 189, 248)',
    )
    await page.evaluate(() => document.getElementById('theme-probe')?.remove())
  })

  it('reflows key-figure tiles to fewer columns as the width shrinks, never under 120 px', async () => {
    const { page } = e2e
    const columns = await page.evaluate(() => {
      const grid = document.createElement('div')
      grid.className = 'kpis'
      grid.innerHTML = '<div class="kpi"></div>'.repeat(6)
      document.body.append(grid)
      const counts = [800, 400, 250, 130].map((width) => {
        grid.style.width = `${width}px`
        const tops = [...grid.children].map((c) => (c as HTMLElement).offsetTop)
        const widths = [...grid.children].map((c) => (c as HTMLElement).offsetWidth)
        return { perRow: tops.filter((t) => t === tops[0]).length, narrowest: Math.min(...widths) }
      })
      grid.remove()
      return counts
    })
    expect(columns.map((c) => c.perRow)).toEqual([6, 3, 2, 1])
    for (const c of columns) expect(c.narrowest).toBeGreaterThanOrEqual(120)
  })
})
