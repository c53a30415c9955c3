// The one dark theme. Names match the CSS custom properties of theme.css (--bg, --panel-2, …);
// canvases use the same colours as RGB triples from colors.ts.

export const palette = {
  bg: '#0b1020',
  panel: '#121a2f',
  'panel-2': '#1a2440',
  line: '#26324f',
  'field-line': '#64748b',
  text: '#e2e8f0',
  muted: '#94a3b8',
  accent: '#38bdf8',
  positive: '#38bdf8',
  negative: '#f97316',
  active: '#fbbf24',
  'grad-up': '#a78bfa',
  'grad-down': '#34d399',
  ok: '#4ade80',
  bad: '#f87171',
} as const

export type PaletteName = keyof typeof palette

/** Panel corner radius; buttons use 8px and fields 6px. */
export const radius = '10px'

export const monoFont = '"ui-monospace", "Cascadia Mono", "Consolas", monospace'

/** `var(--name)` for a palette colour, for inline styles. */
export function themeVar(name: PaletteName): string {
  return `var(--${name})`
}
