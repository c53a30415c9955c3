import { describe, expect, it } from 'vitest'
import type { ActiveModel, Snapshot } from '@/core/types'
import type { Preprocessed } from '@/shared/drawing/preprocess'
import {
  activationGrid,
  centreCell,
  centringCaption,
  chosenLabel,
  cropDisplayWidth,
  filingMessage,
  answerSourceSentence,
  runnerUp,
} from './experienceLogic'

function probs(entries: Record<number, number>): number[] {
  return Array.from({ length: 10 }, (_, d) => entries[d] ?? 0)
}

describe('answer', () => {
  it('the runner-up skips the prediction and takes the lowest digit on ties', () => {
    expect(runnerUp(probs({ 4: 0.35, 1: 0.3, 7: 0.3 }), 4)).toEqual({ digit: 1, p: 0.3 })
    // The prediction itself holds the highest value; the next one is not the first index.
    expect(runnerUp(probs({ 0: 0.9, 8: 0.06, 3: 0.04 }), 0)).toEqual({ digit: 8, p: 0.06 })
  })

  it('the chosen label is the learner’s choice, else the prediction, else none', () => {
    expect(chosenLabel(9, 4)).toBe(9)
    expect(chosenLabel(null, 4)).toBe(4)
    expect(chosenLabel(0, 4)).toBe(0)
    expect(chosenLabel(null, undefined)).toBeNull()
  })

  it('filing texts use the plural only above one', () => {
    expect(filingMessage(7, 3)).toBe('Ajouté comme « 7 » : 3 dessins de ce chiffre dans votre dataset.')
    expect(filingMessage(7, 1)).toBe('Ajouté comme « 7 » : 1 dessin de ce chiffre dans votre dataset.')
  })
})

describe('network description', () => {
  const setup = { name: 'Entraînement standard' } as Snapshot['setup']
  it.each([
    [{ meta: { name: 'mon modèle' } } as ActiveModel, null, 'modèle « mon modèle »'],
    [
      null,
      { setup, status: 'running' } as Snapshot,
      'réseau de la session « Entraînement standard » (en cours d’entraînement)',
    ],
    [null, { setup, status: 'done' } as Snapshot, 'réseau de la session « Entraînement standard » (non sauvegardé)'],
  ])('%#', (active, snapshot, text) => {
    expect(answerSourceSentence(active, snapshot)).toBe(`La réponse est calculée en direct par le ${text}.`)
  })

  it.each([[{ setup: null, status: 'idle' } as Snapshot], [null]])(
    'says when no network can answer yet (%#)',
    (snapshot) => {
      expect(answerSourceSentence(null, snapshot)).toBe(
        'Aucun réseau pour l’instant : la réponse sera calculée en direct dès qu’un réseau sera créé ou chargé.',
      )
    },
  )
})

describe('chain figures', () => {
  const prep = {
    cropped: { width: 60, height: 200 },
    centerOfMass: { x: 13.74, y: 14.26 },
    shift: { x: 4, y: -4 },
  } as unknown as Preprocessed

  it('outlines the cell under the centre of mass and sizes the crop by its longer side', () => {
    expect(centreCell(prep)).toBe(14 * 28 + 13)
    expect(centreCell(null)).toBe(-1)
    expect(cropDisplayWidth(prep)).toBe(45)
    expect(cropDisplayWidth(null)).toBe(150)
  })

  it('writes the centring with decimal commas', () => {
    expect(centringCaption(prep)).toBe('centre de masse (13,7 ; 14,3) (case jaune), décalage 4 ; -4 px')
  })
})

describe('activation grid', () => {
  it('lays 64 and 32 neurons out 16 wide, counting the active ones', () => {
    const relu = Array.from({ length: 64 }, (_, i) => (i % 4 === 0 ? i / 10 : 0))
    const grid = activationGrid(relu)
    expect([grid.columns, grid.rows]).toEqual([16, 4])
    expect(grid.active).toBe(15) // 4, 8 … 60; 0 is not above 0
    expect(grid.max).toBeCloseTo(6)
    expect([activationGrid(new Array(32).fill(0)).rows, activationGrid(new Array(32).fill(0)).max]).toEqual([2, 0])
  })

  it('pads a short last row with zeros and counts every sigmoid neuron as active', () => {
    const grid = activationGrid([0.2, 0.9, 0.1, 0.5, 0.3], 2)
    expect([grid.columns, grid.rows]).toEqual([2, 3])
    expect(Array.from(grid.cells)).toEqual(Array.from(Float32Array.from([0.2, 0.9, 0.1, 0.5, 0.3, 0])))
    expect(grid.active).toBe(5)
    expect(activationGrid([0.5, 0.5, 0.5]).columns).toBe(3)
  })
})
