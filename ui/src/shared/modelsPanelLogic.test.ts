import { describe, expect, it } from 'vitest'
import type { ModelEntry, ModelMeta } from '@/core/types'
import { modelAccuracyText, modelDateText, modelSaveName, modelShapeText, modelSizeText } from './modelsPanelLogic'

function entry(meta: Partial<ModelMeta>): ModelEntry {
  return { id: 'm1', bytes: 1000, meta: meta as ModelMeta }
}

describe('model list texts', () => {
  it.each([
    [1_000_000, '1000 Ko'],
    [1_000_001, '1,0 Mo'],
    [212_345, '212 Ko'],
    [499, '0 Ko'],
    [2_460_000, '2,5 Mo'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(modelSizeText(bytes)).toBe(text)
  })

  it('writes the date in the short French form, or the stored text when it is no date', () => {
    const local = new Date(2026, 11, 15, 9, 5)
    expect(modelDateText(local.toISOString())).toBe('15/12/2026 09:05')
    expect(modelDateText('hier soir')).toBe('hier soir')
  })

  it('joins the shape with arrows, "?" without architecture, "-" without a test score', () => {
    const arch = { inputSize: 784, hidden: [64, 32], outputSize: 10, activation: 'relu' as const }
    expect(modelShapeText(entry({ architecture: arch }))).toBe('784 → 64 → 32 → 10')
    expect(modelShapeText(entry({ architecture: { ...arch, hidden: [] } }))).toBe('784 → 10')
    expect(modelShapeText(entry({}))).toBe('?')
    expect(modelAccuracyText(entry({ test: { accuracy: 0.97256, loss: 0.1, confusion: [], count: 10000 } }))).toBe(
      '97,26 %',
    )
    expect(modelAccuracyText(entry({}))).toBe('-')
  })

  it('saves under the trimmed field, else the setup’s name, else "Mon modèle"', () => {
    expect(modelSaveName('  mon réseau ', 'Standard')).toBe('mon réseau')
    expect(modelSaveName('   ', 'Standard')).toBe('Standard')
    expect(modelSaveName('   ', null)).toBe('Mon modèle')
  })
})
