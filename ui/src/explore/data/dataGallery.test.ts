import { describe, expect, it } from 'vitest'
import {
  meanCaption,
  barPercent,
  filteredIndices,
  litCount,
  pageCount,
  pageIndices,
  randomPage,
  row14Extract,
} from './dataGallery'

describe('gallery paging', () => {
  it('a filter matching 5 421 images gives 113 pages, the last holding 45', () => {
    const labels = new Uint8Array(6000).fill(1)
    labels.fill(5, 0, 5421)
    const indices = filteredIndices(labels, labels.length, 5)
    expect(indices.length).toBe(5421)
    const pages = pageCount(indices.length)
    expect(pages).toBe(113)
    expect(pageIndices(indices, pages - 1).length).toBe(45)
    expect(pageIndices(indices, 0)).toEqual(Uint32Array.from({ length: 48 }, (_, i) => i))
  })

  it('a filter matching nothing gives one empty page', () => {
    const indices = filteredIndices(new Uint8Array([1, 2, 3]), 3, 7)
    expect(pageCount(indices.length)).toBe(1)
    expect(pageIndices(indices, 0).length).toBe(0)
  })

  it('keeps file order and every index without a filter', () => {
    const labels = new Uint8Array([3, 1, 3, 0, 3])
    expect([...filteredIndices(labels, 5, 3)]).toEqual([0, 2, 4])
    expect([...filteredIndices(labels, 5, null)]).toEqual([0, 1, 2, 3, 4])
  })

  it.each([
    [0, 0],
    [0.5, 56],
    [0.9999999, 112],
  ])('a random draw of %s picks page %i of 113', (draw, page) => {
    expect(randomPage(113, () => draw)).toBe(page)
  })
})

describe('image detail', () => {
  it('an all-zero image lights nothing and reads sixteen zeros', () => {
    const image = new Uint8Array(784)
    expect(litCount(image)).toBe(0)
    expect(row14Extract(image)).toBe(`… ${Array(16).fill('0,00').join('  ')} …`)
  })

  it('reads row 14, columns 6 to 21, divided by 255', () => {
    const image = new Uint8Array(784)
    image[397] = 255 // column 5: just outside
    image[398] = 255
    image[405] = 128
    image[413] = 51
    image[414] = 255 // column 22: just outside
    const values = row14Extract(image).slice(2, -2).split('  ')
    expect(values).toHaveLength(16)
    expect(values[0]).toBe('1,00')
    expect(values[7]).toBe('0,50')
    expect(values[15]).toBe('0,20')
    expect(litCount(image)).toBe(5)
  })
})

describe('dataset figures', () => {
  it('scales class bars to the largest training class', () => {
    expect(barPercent(3000, 6000)).toBe(50)
    expect(barPercent(5, 0)).toBe(0)
  })
})

describe('mean digits caption', () => {
  it.each([
    [
      [5923, 6742, 5958, 6131, 5842, 5421, 5918, 6265, 5851, 5949],
      'Moyenne pixel par pixel de 2\u202f000 images de chaque classe.',
    ],
    [
      [2000, 2400, 150, 3000, 2000, 2000, 2000, 2000, 2000, 2000],
      'Moyenne pixel par pixel des images de chaque classe, 2\u202f000 au plus (150 pour la classe la moins fournie).',
    ],
  ])('%#', (counts, text) => {
    expect(meanCaption(counts)).toBe(text)
  })
})
