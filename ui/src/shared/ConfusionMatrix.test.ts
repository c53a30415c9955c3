import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ConfusionMatrix from './ConfusionMatrix.vue'
import type { MisclassifiedItem } from '@/core/types'
import { confusionRows, drillDown } from './confusionMatrixCells'

const perfect = (perRow: number[]) => perRow.map((n, r) => perRow.map((_, c) => (r === c ? n : 0)))

describe('ConfusionMatrix', () => {
  it('colours only the diagonal of an error-free matrix, reads 100,0 % and "-" for an empty row', () => {
    const rows = confusionRows(perfect([5, 5, 5, 5, 5, 5, 5, 5, 5, 0]))
    expect(rows.slice(0, 9).every((r) => r.rate === '100,0 %')).toBe(true)
    expect(rows[9].rate).toBe('-')
    const coloured = rows.flatMap((r) => r.cells.filter((c) => c.background !== null))
    expect(coloured).toHaveLength(9)
    expect(coloured.every((c) => c.diagonal && !c.clickable)).toBe(true)
    expect(rows[0].cells[0].background).toBe('rgba(74, 222, 128, 0.62)')
  })

  it('scales error cells on the largest error and emits pick only for them', async () => {
    const m = perfect([8, 8, 8, 8, 8, 8, 8, 8, 8, 8])
    m[3][5] = 4
    m[5][3] = 1
    const rows = confusionRows(m)
    expect(rows[3].cells[5]).toMatchObject({ text: '4', clickable: true, tooltip: '4 images de 3 classées 5' })
    expect(rows[5].cells[3].tooltip).toBe('1 image de 5 classée 3')
    expect(rows[3].cells[5].background).toBe('rgba(248, 113, 113, 0.9)')
    expect(rows[5].cells[3].background).toBe('rgba(248, 113, 113, 0.525)')
    expect(rows[3].rate).toBe('66,7 %')

    const picked: number[][] = []
    const wrapper = mount(ConfusionMatrix, { props: { confusion: m, onPick: (r, c) => picked.push([r, c]) } })
    const cell = (r: number, c: number) => wrapper.findAll('tbody tr')[r].findAll('td')[c]
    await cell(3, 3).trigger('click')
    await cell(0, 1).trigger('click')
    await cell(3, 5).trigger('click')
    expect(picked).toEqual([[3, 5]])
    expect(wrapper.findAll('td.clickable')).toHaveLength(2)

    // The keyboard's way in: a button in each error cell, pressed once means one pick.
    const buttons = wrapper.findAll('td button')
    expect(buttons.map((b) => b.attributes('aria-label'))).toEqual([
      '4 images de 3 classées 5',
      '1 image de 5 classée 3',
    ])
    await buttons[1].trigger('click')
    expect(picked).toEqual([
      [3, 5],
      [5, 3],
    ])
  })

  it('writes dark figures on strong tints, raising a tint where neither light nor dark figures would read', () => {
    // Row 0: 2 of 10 right (share 0.2), row 1: 7 of 10 (0.7), row 2: 10 of 10; errors scaled on 8.
    const m = [
      [2, 8, 0, 0, 0, 0, 0, 0, 0, 0],
      [3, 7, 0, 0, 0, 0, 0, 0, 0, 0],
      [0, 0, 10, 0, 0, 0, 0, 0, 0, 0],
      [0, 2, 0, 0, 0, 0, 0, 0, 0, 0],
    ]
    const rows = confusionRows(m)
    const cell = (r: number, c: number) => ({
      background: rows[r].cells[c].background,
      darkText: rows[r].cells[c].darkText,
    })
    expect([cell(0, 0), cell(1, 1), cell(2, 2), cell(0, 1), cell(1, 0), cell(3, 1)]).toEqual([
      // 0.12 + 0.5 × 0.2 = 0.22: light figures read.
      { background: 'rgba(74, 222, 128, 0.22)', darkText: false },
      // 0.47 is too strong for light figures and too weak for dark ones: raised to 0.6.
      { background: 'rgba(74, 222, 128, 0.6)', darkText: true },
      { background: 'rgba(74, 222, 128, 0.62)', darkText: true },
      { background: 'rgba(248, 113, 113, 0.9)', darkText: true },
      // 0.15 + 0.75 × √(3/8) = 0.61: raised to 0.78.
      { background: 'rgba(248, 113, 113, 0.78)', darkText: true },
      // 0.15 + 0.75 × √(2/8) = 0.525: light figures read.
      { background: 'rgba(248, 113, 113, 0.525)', darkText: false },
    ])
  })

  it('offers no click where nobody listens for one', () => {
    const m = perfect([8, 8, 8, 8, 8, 8, 8, 8, 8, 8])
    m[3][5] = 4
    const wrapper = mount(ConfusionMatrix, { props: { confusion: m } })
    expect(wrapper.findAll('td.clickable')).toHaveLength(0)
  })
})

describe('drill-down list', () => {
  const items: MisclassifiedItem[] = [
    { index: 3, label: 4, prediction: 9, confidence: 0.6 },
    { index: 8, label: 9, prediction: 4, confidence: 0.7 },
    { index: 12, label: 4, prediction: 9, confidence: 0.55 },
    { index: 40, label: 4, prediction: 7, confidence: 0.51 },
  ]

  it('keeps exactly the items of the picked cell, in index order', () => {
    expect(drillDown(items, { real: 4, predicted: 9 }).map((i) => i.index)).toEqual([3, 12])
    expect(drillDown(items, { real: 9, predicted: 4 }).map((i) => i.index)).toEqual([8])
    expect(drillDown(items, { real: 1, predicted: 2 })).toEqual([])
    expect(drillDown(items, null)).toEqual([])
    expect(drillDown(null, { real: 4, predicted: 9 })).toEqual([])
  })
})
