import { describe, expect, it } from 'vitest'
import { nextTick, ref } from 'vue'
import { followWhileInView } from './followWhileInView'

describe('followWhileInView', () => {
  it('follows while in view, holds out of sight and catches up on return', async () => {
    const inView = ref(true)
    const source = ref(1)
    let reads = 0
    const shown = followWhileInView(inView, () => {
      reads++
      return source.value
    })
    source.value = 2
    await nextTick()
    expect(shown.value).toBe(2)
    inView.value = false
    source.value = 3
    await nextTick()
    source.value = 4
    await nextTick()
    expect(shown.value).toBe(2)
    const readsWhileHidden = reads
    source.value = 5
    await nextTick()
    expect(reads).toBe(readsWhileHidden)
    inView.value = true
    await nextTick()
    expect(shown.value).toBe(5)
  })
})
