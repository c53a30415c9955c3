/** The background size that fills a .fill-bar to `share` (0 to 1) of its width. */
export function fillSize(share: number): string {
  return `${(share * 100).toFixed(2)}% 100%`
}
