// A panel's live input, held while the panel is out of sight: a component fed this way renders
// and draws nothing while nobody can see it, and catches up as soon as it comes back into view.
// The source is not even read while hidden, so what it computes is not computed either.
import { shallowRef, watchEffect, type Ref, type ShallowRef } from 'vue'

export function followWhileInView<T>(inView: Ref<boolean>, source: () => T): ShallowRef<T> {
  const shown = shallowRef(source())
  watchEffect(() => {
    if (inView.value) shown.value = source()
  })
  return shown
}
