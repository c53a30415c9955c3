// axe-core inside the test page: injected from the installed package (no network), run on the whole
// document, and its findings reduced to what a failing test needs to show.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import type { AxeResults, NodeResult, Result } from 'axe-core'
import type { Page } from 'playwright-core'

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

export interface AxeFinding {
  id: string
  impact: string
  help: string
  /** CSS selectors of the offending elements (the first few). */
  targets: string[]
}

/** Every violation axe finds on the page as it is now. */
export async function axeViolations(page: Page): Promise<AxeFinding[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeSource })
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (context: Document, options: object) => Promise<AxeResults> } }).axe
    const result = await axe.run(document, { resultTypes: ['violations'] })
    return result.violations.map((v: Result) => ({
      id: v.id,
      impact: v.impact ?? 'unknown',
      help: v.help,
      targets: v.nodes.slice(0, 5).map((n: NodeResult) => String(n.target.join(' '))),
    }))
  })
}

/**
 * Canvases are opaque to axe: each one the learner can meet must carry its own name (an image
 * role and a label), or be hidden from assistive technology when it only decorates another one.
 */
export async function unnamedCanvases(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    [...document.querySelectorAll('canvas')]
      .filter((c) => c.getAttribute('aria-hidden') !== 'true' && c.closest('[hidden]') === null)
      .filter((c) => c.getAttribute('role') !== 'img' || !(c.getAttribute('aria-label') ?? '').trim())
      .map((c) => c.outerHTML.slice(0, 120)),
  )
}
