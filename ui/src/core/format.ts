// French number formatting shared by every view: decimal comma, a space before "%",
// fr-FR digit grouping. Results are display texts, never parsed back.

function withComma(text: string): string {
  return text.replace('.', ',')
}

/** 0.973 → "97,3 %" (v is a fraction, d decimals). */
export function formatPercent(v: number, d = 1): string {
  return `${withComma((v * 100).toFixed(d))} %`
}

/** 0.5 → "0,500"; −1.5 → "-1,500"; −0.0001 → "0,000": a value that rounds to zero has no sign. */
export function formatDecimal(v: number, d = 3): string {
  const text = v.toFixed(d)
  return withComma(/^-0(\.0*)?$/.test(text) ? text.slice(1) : text)
}

/**
 * Under a minute: seconds with one decimal ("4,2 s"); otherwise "2 min 05 s". The short form is
 * chosen on whole seconds, so 59 999 ms reads "60,0 s". There is deliberately no hour unit.
 */
export function formatDuration(ms: number): string {
  const seconds = Math.floor(ms / 1000)
  if (seconds < 60) return `${withComma((ms / 1000).toFixed(1))} s`
  const minutes = Math.floor(seconds / 60)
  const rest = String(seconds % 60).padStart(2, '0')
  return `${minutes} min ${rest} s`
}

const countFormat = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 0 })

/** 52650 → "52 650" with the locale's narrow no-break space as group separator. */
export function formatCount(v: number): string {
  return countFormat.format(Math.round(v))
}

/** A count and its noun, which French keeps singular for 0 and 1: "1 dessin", "2 dessins". */
export function formatCountOf(count: number, singular: string, plural = `${singular}s`): string {
  return `${formatCount(count)} ${isPlural(count) ? plural : singular}`
}

/** "les 10 000 images de test" with the set's real size, or without a size before it is known. */
export function testSetPhrase(count: number | null | undefined): string {
  return count ? `les ${formatCount(count)} images de test` : 'les images de test'
}

/** Whether a French word agreeing with `count` takes its plural (from 2 on). */
export function isPlural(count: number): boolean {
  return Math.abs(count) >= 2
}

/** How a loss that is no longer a finite number (NaN or an infinity) reads: the run diverged. */
export const DIVERGED_LOSS = 'divergée'

/** A loss with d decimals, or "divergée" when it is NaN or infinite. */
export function formatLoss(v: number, d = 3): string {
  return Number.isFinite(v) ? formatDecimal(v, d) : DIVERGED_LOSS
}

/** A number that is present but not finite: the trace a diverged run leaves in its figures. */
export function isDiverged(v: number | null | undefined): boolean {
  return typeof v === 'number' && !Number.isFinite(v)
}
