import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ContributionBars from './ContributionBars.vue'
import { contributionBars } from './contributionBars'

describe('contribution bars', () => {
  it('sorts by magnitude (ties in index order), keeps 24 and counts the rest', () => {
    const values = Array.from({ length: 32 }, (_, i) => (i % 2 ? -1 : 1) * (i < 4 ? 40 : i))
    const list = contributionBars(values)
    expect(list.rows).toHaveLength(24)
    expect(list.hidden).toBe(8)
    // The four 40s tie and keep their index order, then 31, 30, 29 …; 4 to 11 are left out.
    expect(list.rows.slice(0, 6).map((r) => r.index)).toEqual([0, 1, 2, 3, 31, 30])
    expect(list.rows.at(-1)!.index).toBe(12)

    const wrapper = mount(ContributionBars, { props: { values } })
    expect(wrapper.findAll('.bar-row')).toHaveLength(24)
    expect(wrapper.find('.more').text()).toBe('… et 8 valeurs plus faibles')
  })

  it('keeps index order without sorting and shows no trailing line when nothing is left out', () => {
    const values = [0.5, -2, 1, 0, 0, 0, 0, 0, 0, 3]
    const list = contributionBars(values, {
      sort: false,
      limit: 10,
      labels: Array.from({ length: 10 }, (_, i) => String(i)),
    })
    expect(list.rows.map((r) => r.label)).toEqual(['0', '1', '2', '3', '4', '5', '6', '7', '8', '9'])
    expect(list.hidden).toBe(0)
    expect(
      mount(ContributionBars, { props: { values, sort: false, limit: 10 } })
        .find('.more')
        .exists(),
    ).toBe(false)
  })

  it('places bars around the centre on the kept items’ largest magnitude, coloured by palette', () => {
    const [up, down] = contributionBars([2, -1], { sort: false }).rows
    expect(up).toMatchObject({ left: 50, width: 50, colour: 'rgb(56, 189, 248)', text: '2,000', label: 'n0' })
    expect(down).toMatchObject({ left: 25, width: 25, colour: 'rgb(249, 115, 22)', text: '-1,000' })
    const gradient = contributionBars([2, -1], { palette: 'gradient', sort: false }).rows
    expect(gradient.map((r) => r.colour)).toEqual(['rgb(167, 139, 250)', 'rgb(52, 211, 153)'])
  })

  it('draws zero-width bars for all-zero values', () => {
    const rows = contributionBars([0, 0, 0]).rows
    expect(rows.every((r) => r.width === 0 && r.left === 50 && Number.isFinite(r.width))).toBe(true)
  })
})
