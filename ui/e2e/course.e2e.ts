// The course in a real browser: the demonstrations compute, the table of contents marks the
// chosen chapter, and a chapter's link opens its view.
import { describe, expect, it } from 'vitest'
import { useE2E } from './harness'

const e2e = useE2E()

/**
 * Where an element starts, in CSS pixels from the window's top, once brought there: 0 when the
 * page could scroll that far; when the page ends first, scrolled to its end instead.
 */
const landedAt = (selector: string) =>
  e2e.page.locator(selector).evaluate((el) => {
    const top = Math.round(el.getBoundingClientRect().top) || 0
    const atEnd = window.scrollY >= document.documentElement.scrollHeight - window.innerHeight - 1
    return atEnd && top > 0 && top < window.innerHeight / 2 ? 0 : top
  })

describe('course', () => {
  it('shows the demonstrations’ figures and opens the view a chapter points to', async () => {
    const { page } = e2e
    await page.goto(e2e.baseUrl)
    await page.click('.view-button[data-view="cours"]')
    await page.locator('.cours').waitFor({ state: 'visible' })
    await expect(page.locator('[data-testid="neuron-formula"]').innerText()).resolves.toContain('a = max(0, z) = 0,720')
    await expect(page.locator('[data-testid="loss-formula"]').innerText()).resolves.toBe('loss = -ln(0,100) = 2,303')

    // The learner picks chapter 12 in the table of contents; it stays marked after scrolling away.
    await page.click('.toc-entry:has-text("Sous-apprentissage et surapprentissage")')
    await page.mouse.wheel(0, -3000)
    await expect(page.locator('.toc-entry.current').innerText()).resolves.toContain(
      'Sous-apprentissage et surapprentissage',
    )

    await page.click('button.chapter-link:has-text("Expériences 6, 7 et 9 →")')
    await expect(page.locator('.view-button[aria-current="page"]').getAttribute('data-view')).resolves.toBe(
      'experiences',
    )
    await page.locator('.experiments').waitFor({ state: 'visible' })
    // The link hands over experiment 6: it is the one shown, its detail at the window's top.
    await page.locator('.experiments [data-experiment="6"][aria-current="true"]').waitFor()
    await expect.poll(() => landedAt('[data-anchor="experience-6"]')).toBe(0)

    // Chapter 13's link lands on the comparison of handwritings, far down its view.
    await page.click('.view-button[data-view="cours"]')
    await page.click('button.chapter-link:has-text("Comparer vos chiffres à MNIST →")')
    await page.locator('[data-testid="comparison-panel"]').waitFor({ state: 'visible' })
    await expect.poll(() => landedAt('[data-testid="comparison-panel"]')).toBe(0)
    expect(e2e.pageErrors).toEqual([])
  })
})
