import { describe, expect, it } from 'vitest'
import { isFieldTarget, trainingKeyAction, type KeyContext } from './trainKeys'

const idle: KeyContext = { hasNetwork: true, running: false, done: false }
const running: KeyContext = { hasNetwork: true, running: true, done: false }
const done: KeyContext = { hasNetwork: true, running: false, done: true }

describe('training keys', () => {
  it.each<[string, KeyContext, unknown]>([
    ['Space', running, { kind: 'pause' }],
    ['Space', idle, { kind: 'run' }],
    ['KeyE', idle, { kind: 'step', step: 'phase' }],
    ['KeyI', idle, { kind: 'step', step: 'sample' }],
    ['KeyB', idle, { kind: 'step', step: 'batch' }],
  ])('%s acts and prevents the default', (code, context, action) => {
    expect(trainingKeyAction(code, context)).toEqual({ action, prevent: true })
  })

  it.each<[string, KeyContext]>([
    ['KeyE', running],
    ['KeyB', done],
    ['Space', done],
    ['Space', { ...running, modalOpen: true }],
    ['Space', { ...idle, modalOpen: true }],
    ['KeyE', { ...idle, modalOpen: true }],
    ['KeyA', idle],
    ['Enter', idle],
    ['Space', { hasNetwork: false, running: false, done: false }],
  ])('%s is left to the page when it has nothing to do', (code, context) => {
    expect(trainingKeyAction(code, context)).toBeNull()
  })

  it('treats inputs of every kind, lists and text areas as fields, but not buttons', () => {
    const make = (tag: string, type?: string) => {
      const el = document.createElement(tag)
      if (type) el.setAttribute('type', type)
      return el
    }
    for (const type of ['text', 'number', 'checkbox', 'range']) expect(isFieldTarget(make('input', type))).toBe(true)
    expect(isFieldTarget(make('select'))).toBe(true)
    expect(isFieldTarget(make('textarea'))).toBe(true)
    expect(isFieldTarget(make('button'))).toBe(false)
    expect(isFieldTarget(document.body)).toBe(false)
    expect(isFieldTarget(window)).toBe(false)
  })
})
