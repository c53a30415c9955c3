// The live CSS width of an element, for canvases that are as wide as their
// container. The observer is released with the component.
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

export function useElementWidth(target: Ref<HTMLElement | null>): Ref<number> {
  const width = ref(0)
  let observer: ResizeObserver | null = null
  onMounted(() => {
    const el = target.value
    if (!el) return
    width.value = el.clientWidth
    if (typeof ResizeObserver === 'undefined') return
    observer = new ResizeObserver((entries) => {
      for (const entry of entries) width.value = Math.round(entry.contentRect.width)
    })
    observer.observe(el)
  })
  onBeforeUnmount(() => {
    observer?.disconnect()
    observer = null
  })
  return width
}
