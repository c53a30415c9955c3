import { flushPromises, mount } from '@vue/test-utils'
import { h } from 'vue'
import { describe, expect, it, vi } from 'vitest'
import { asyncView } from './views'

// An async component is mounted inside a parent, as the shell does.
const inShell = (view: ReturnType<typeof asyncView>) => mount({ render: () => h(view) })

describe('asyncView', () => {
  it('shows the view once its code has arrived', async () => {
    const view = asyncView(async () => ({ render: () => h('p', 'la vue') }))
    const wrapper = inShell(view)
    await flushPromises()
    expect(wrapper.text()).toBe('la vue')
  })

  it('shows why a view is missing when its code fails to load', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const wrapper = inShell(asyncView(() => Promise.reject(new Error('chunk missing'))))
    await flushPromises()
    expect(wrapper.get('[role="alert"]').text()).toBe('Cette vue n’a pas pu être chargée : relancez l’application.')
  })
})
