// Text that changes with every snapshot. Vue writes an element's text by replacing its text
// node, so the browser drops and rebuilds that node's layout and style each time; writing into
// the one text node in place costs only the line's new layout.
import type { Directive } from 'vue'

export function writeLiveText(el: HTMLElement, text: string): void {
  const node = el.firstChild
  if (node instanceof Text && node === el.lastChild) {
    if (node.data !== text) node.data = text
  } else {
    el.textContent = text
  }
}

/** `v-live-text="value"` on an element that holds nothing but that text. */
export const vLiveText: Directive<HTMLElement, string> = {
  mounted: (el, { value }) => writeLiveText(el, value),
  updated: (el, { value }) => writeLiveText(el, value),
}
