// French number formatting shared by every view: decimal comma, a space before "%",
// fr-FR digit grouping. Results are display texts, never parsed back.

function withComma(text: string): string {
  return text.replace('.', ',')
}

/** 0.973 → "97,3 %" (v is a fraction, d decimals). */
export function formatPercent(v: number, d = 1): string {
  return `${withComma((v * 100).toFixed(d))} %`
}

/** 0.5 → "0,500"; −1.5 → "-1,500". */
export function formatDecimal(v: number, d = 3): string {
  return withComma(v.toFixed(d))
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
