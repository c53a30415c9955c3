// A part of a view built one display frame after the rest: a view that builds everything at once
// when its data arrives holds the page for as long as all of it takes, in one task. Whatever waits
// here is built in a task of its own, once the rest has been drawn.
import { ref, watch, type Ref } from 'vue'

/** Follows `ready`, but turns true only after the next frame once ready is; false at once. */
export function useAfterPaint(ready: () => boolean): Ref<boolean> {
  const built = ref(false)
  let generation = 0
  watch(
    ready,
    (now) => {
      const mine = ++generation
      built.value = false
      if (now) requestAnimationFrame(() => setTimeout(() => (built.value = mine === generation)))
    },
    { immediate: true },
  )
  return built
}
