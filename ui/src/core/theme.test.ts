// The palette read as a learner with low vision meets it: every text colour on every background
// it is written on reaches 4.5:1, and what marks a control (focus ring, field border) 3:1.
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { palette, type PaletteName } from './theme'

/** WCAG 2 contrast ratio of two #rrggbb colours. */
function contrast(a: string, b: string): number {
  const luminance = (hex: string) => {
    const [r, g, b] = [1, 3, 5].map((i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
    })
    return 0.2126 * r + 0.7152 * g + 0.0722 * b
  }
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}

const BACKGROUNDS: PaletteName[] = ['bg', 'panel', 'panel-2']
// Colours the views write text in (body, labels, links, verdicts, figures in the legend colours).
const TEXT_COLOURS: PaletteName[] = [
  'text',
  'muted',
  'accent',
  'negative',
  'active',
  'grad-up',
  'grad-down',
  'ok',
  'bad',
]
// Colours that show where a control is or that it has the focus.
const CONTROL_COLOURS: PaletteName[] = ['accent', 'field-line']

describe('theme contrast', () => {
  it('keeps 4.5:1 for every text colour on every background', () => {
    const failing = TEXT_COLOURS.flatMap((fg) =>
      BACKGROUNDS.map((bg) => ({ fg, bg, ratio: contrast(palette[fg], palette[bg]) })),
    ).filter((pair) => pair.ratio < 4.5)
    expect(failing).toEqual([])
  })

  it('keeps 3:1 for focus rings and field borders', () => {
    for (const colour of CONTROL_COLOURS)
      for (const bg of BACKGROUNDS) expect(contrast(palette[colour], palette[bg])).toBeGreaterThanOrEqual(3)
  })

  it('keeps 4.5:1 for the dark text of primary buttons and chosen segments on the accent', () => {
    expect(contrast('#04203a', palette.accent)).toBeGreaterThanOrEqual(4.5)
  })

  it('declares in theme.css the same colours as the palette the canvases use', () => {
    const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'theme.css'), 'utf8')
    for (const [name, value] of Object.entries(palette)) expect(css).toContain(`--${name}: ${value};`)
  })
})
