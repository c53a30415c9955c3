// Whether an element is at least partly on screen. A view kept alive but not shown, or a panel
// scrolled out of sight, reads false, so its parent can stop feeding it live data. The element
// may come and go (under a v-if): whichever one the ref holds is observed.
import { onBeforeUnmount, ref, watch, type Ref } from 'vue'

export function useInView(target: Ref<HTMLElement | null>): Ref<boolean> {
  // Assumed visible until the first report, so nothing starts out stale.
  const inView = ref(true)
  const observer =
    typeof IntersectionObserver === 'undefined'
      ? null
      : new IntersectionObserver((entries) => {
          for (const entry of entries) inView.value = entry.isIntersecting
        })
  watch(
    target,
    (element, previous) => {
      if (previous) observer?.unobserve(previous)
      inView.value = true
      if (element) observer?.observe(element)
    },
    { immediate: true, flush: 'post' },
  )
  onBeforeUnmount(() => observer?.disconnect())
  return inView
}
