import { describe, expect, it } from 'vitest'
import { engineShapeLine, engineStateLine } from './shellText'
import type { ActiveModel, Snapshot } from './types'

const snap = (fields: Partial<Snapshot>) =>
  ({ setup: null, status: 'idle', sizes: [], epochs: [], ...fields }) as Snapshot
const setup = { name: 'Réseau standard' } as Snapshot['setup']
const model = { id: null, meta: { name: 'mon réseau' } } as unknown as ActiveModel

describe('engine status box', () => {
  it.each([
    [null, null, 'Aucun réseau'],
    [null, snap({}), 'Aucun réseau'],
    [null, snap({ setup, status: 'running' }), 'Réseau standard - en entraînement'],
    [null, snap({ setup, status: 'paused' }), 'Réseau standard - en pause'],
    [null, snap({ setup, status: 'done' }), 'Réseau standard - terminé'],
    [model, snap({ setup, status: 'idle' }), 'Modèle : mon réseau'],
  ])('state line %#', (active, snapshot, text) => {
    expect(engineStateLine(active, snapshot)).toBe(text)
  })

  it('shape line: sizes, then the last validation accuracy when there is one', () => {
    expect(engineShapeLine(null)).toBe('')
    expect(engineShapeLine(snap({ sizes: [] }))).toBe('')
    // Right after a model load: sizes, no trainer, so no validation figure.
    expect(engineShapeLine(snap({ sizes: [784, 64, 32, 10] }))).toBe('784 → 64 → 32 → 10')
    const epochs = [{ valAccuracy: 0.5 }, { valAccuracy: 0.9731 }] as Snapshot['epochs']
    expect(engineShapeLine(snap({ sizes: [784, 10], epochs }))).toBe('784 → 10 · validation 97,3 %')
    expect(engineShapeLine(snap({ sizes: [784, 10], epochs: [{ valAccuracy: null }] as Snapshot['epochs'] }))).toBe(
      '784 → 10',
    )
  })
})
