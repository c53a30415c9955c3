import { nextTick, ref } from 'vue'
import { describe, expect, it, vi } from 'vitest'
import { useAfterPaint } from './useAfterPaint'

describe('useAfterPaint', () => {
  it('turns true a frame after its source, false at once, and ignores a frame asked for before a change', async () => {
    vi.useFakeTimers()
    try {
      const ready = ref(false)
      const built = useAfterPaint(() => ready.value)
      ready.value = true
      await nextTick()
      expect(built.value).toBe(false)
      await vi.advanceTimersByTimeAsync(40)
      expect(built.value).toBe(true)

      ready.value = false
      await nextTick()
      expect(built.value).toBe(false)

      // Ready, then not ready before the frame: the frame asked for first must not build.
      ready.value = true
      await nextTick()
      ready.value = false
      await nextTick()
      await vi.advanceTimersByTimeAsync(40)
      expect(built.value).toBe(false)
    } finally {
      vi.useRealTimers()
    }
  })
})
