import { describe, expect, it, vi } from 'vitest'
import { fileDrawing } from './filing'

describe('fileDrawing', () => {
  it('stores the rounded bytes under the label, then clears the pad', async () => {
    const order: string[] = []
    const add = vi.fn(async () => void order.push('add'))
    const outcome = await fileDrawing(7, [0, 0.5, 1.2], { add, clearPad: () => order.push('clear') })
    expect(outcome).toEqual({ ok: true })
    expect(add).toHaveBeenCalledWith(7, Uint8Array.from([0, 128, 255]))
    expect(order).toEqual(['add', 'clear'])
  })

  it('keeps the drawing and passes the host’s text on when the save fails', async () => {
    const clearPad = vi.fn()
    const outcome = await fileDrawing(3, [1], { add: () => Promise.reject('disque plein'), clearPad })
    expect(outcome).toEqual({ ok: false, message: 'disque plein' })
    expect(clearPad).not.toHaveBeenCalled()
  })
})
