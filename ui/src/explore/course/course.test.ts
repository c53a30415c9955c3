import { beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { chapters } from './chapters'
import { chapterContent, inlineSegments } from './chapterContent'
import { glossary } from './glossary'

const navigate = vi.fn()
vi.mock('@/core/nav', () => ({ navigate: (id: string) => navigate(id) }))

const { default: CoursView } = await import('./CoursView.vue')
const { default: GradientDemo } = await import('./GradientDemo.vue')

describe('inline marks of the chapter texts', () => {
  it('splits formulas and bold terms and keeps unclosed marks as text', () => {
    expect(inlineSegments('a `x = 1` et **ReLU** fin')).toEqual([
      { kind: 'text', text: 'a ' },
      { kind: 'formula', text: 'x = 1' },
      { kind: 'text', text: ' et ' },
      { kind: 'bold', text: 'ReLU' },
      { kind: 'text', text: ' fin' },
    ])
    expect(inlineSegments('un ` seul')).toEqual([{ kind: 'text', text: 'un ` seul' }])
  })
})

describe('course content', () => {
  it('gives every chapter a body and puts each demonstration in its chapter', () => {
    for (const ch of chapters) expect(chapterContent[ch.id]?.length, ch.id).toBeGreaterThan(0)
    const demoChapters = Object.entries(chapterContent).flatMap(([id, blocks]) =>
      blocks.filter((b) => b.kind === 'demo').map((b) => [id, b.kind === 'demo' && b.demo]),
    )
    expect(demoChapters).toEqual([
      ['neurone', 'neuron'],
      ['softmax', 'softmax'],
      ['loss', 'loss'],
      ['gradient', 'gradient'],
    ])
  })
})

describe('CoursView', () => {
  beforeEach(() => navigate.mockClear())

  it('shows sixteen chapters, the glossary in order, and opens a link target', async () => {
    const wrapper = mount(CoursView, { attachTo: document.body })
    expect(wrapper.findAll('section.chapter')).toHaveLength(16)
    expect(wrapper.findAll('dt').map((d) => d.text())).toEqual(glossary.map((g) => g.term))
    const link = wrapper.findAll('button.chapter-link').find((b) => b.text() === 'Expériences 6, 7 et 9 →')
    await link!.trigger('click')
    expect(navigate).toHaveBeenCalledWith('experiences')
    wrapper.unmount()
  })

  it('highlights the chapter chosen in the table of contents', async () => {
    const wrapper = mount(CoursView, { attachTo: document.body })
    const entries = wrapper.findAll('.toc-entry')
    expect(entries[0].classes()).toContain('current')
    await entries[6].trigger('click')
    expect(wrapper.findAll('.toc-entry.current').map((e) => e.text())).toEqual([
      '7Le gradient et la descente de gradient',
    ])
    wrapper.unmount()
  })

  it('renders the initial figures of every demonstration', () => {
    const wrapper = mount(CoursView)
    expect(wrapper.get('[data-testid="neuron-formula"]').text()).toContain('a = max(0, z) = 0,720')
    expect(wrapper.get('[data-testid="softmax-sum"]').text()).toMatch(/^Σ e\^z = 12,73\./)
    expect(wrapper.get('[data-testid="loss-formula"]').text()).toBe('loss = -ln(0,100) = 2,303')
    expect(wrapper.get('[data-testid="gradient-line"]').text()).toMatch(/^pas 0 : w = -2,000,/)
  })
})

describe('GradientDemo controls', () => {
  it('steps, changes the rate and restarts', async () => {
    const wrapper = mount(GradientDemo)
    const button = (label: string) => wrapper.findAll('button').find((b) => b.text() === label)!
    await button('10 pas').trigger('click')
    expect(wrapper.get('[data-testid="gradient-line"]').text()).toMatch(/^pas 10 : w = 2,463,/)
    await wrapper.get('input[type="range"]').setValue('1')
    expect(wrapper.get('[data-testid="gradient-comment"]').text()).toMatch(/^η = 1 :/)
    await button('Recommencer').trigger('click')
    await button('Un pas').trigger('click')
    expect(wrapper.get('[data-testid="gradient-line"]').text()).toMatch(/^pas 1 : w = 8,000,/)
    expect(wrapper.findAll('circle')).toHaveLength(2)
  })
})
