import { describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref, withDirectives } from 'vue'
import { mount } from '@vue/test-utils'
import { vLiveText, writeLiveText } from './liveText'

describe('live text', () => {
  it('writes each new text into the same text node, through the component’s updates', async () => {
    const text = ref('1 / 10')
    const wrapper = mount(
      defineComponent({ setup: () => () => withDirectives(h('div', { class: 'value' }), [[vLiveText, text.value]]) }),
    )
    const node = wrapper.element.firstChild
    expect(wrapper.text()).toBe('1 / 10')
    text.value = '2 / 10'
    await nextTick()
    expect(wrapper.text()).toBe('2 / 10')
    expect(wrapper.element.firstChild).toBe(node)
    expect(wrapper.element.childNodes).toHaveLength(1)
  })

  it('replaces whatever else the element holds by the text alone', () => {
    for (const inner of ['', '<b>9</b>', 'a<i>b</i>']) {
      const el = document.createElement('div')
      el.innerHTML = inner
      writeLiveText(el, '0,281')
      expect({ inner, html: el.innerHTML }).toEqual({ inner, html: '0,281' })
    }
  })
})
