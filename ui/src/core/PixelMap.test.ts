import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import PixelMap from './PixelMap.vue'

describe('PixelMap', () => {
  it('sizes its canvas from size and the grid shape, and follows changes', async () => {
    const wrapper = mount(PixelMap, { props: { width: 49, height: 16, size: 147 } })
    const canvas = wrapper.get('canvas').element as HTMLCanvasElement
    expect([canvas.style.width, canvas.style.height]).toEqual(['147px', '48px'])
    await wrapper.setProps({ width: 98, height: 8, size: 294 })
    expect([canvas.style.width, canvas.style.height]).toEqual(['294px', '24px'])
  })

  it('emits the picked cell only when pickable', async () => {
    const wrapper = mount(PixelMap, { props: { size: 140 } })
    await wrapper.get('canvas').trigger('click', { clientX: 1, clientY: 1 })
    expect(wrapper.emitted('pick')).toBeUndefined()
    await wrapper.setProps({ pickable: true })
    const canvas = wrapper.get('canvas').element as HTMLCanvasElement
    canvas.getBoundingClientRect = () => ({ left: 10, top: 20, width: 142, height: 142 }) as DOMRect
    Object.defineProperties(canvas, {
      clientLeft: { value: 1 },
      clientTop: { value: 1 },
      clientWidth: { value: 140 },
      clientHeight: { value: 140 },
    })
    await wrapper.get('canvas').trigger('click', { clientX: 10 + 1 + 12, clientY: 20 + 1 + 5 })
    await wrapper.get('canvas').trigger('click', { clientX: 10 + 1 + 141, clientY: 30 })
    expect(wrapper.emitted('pick')).toEqual([[30]])
  })
})
