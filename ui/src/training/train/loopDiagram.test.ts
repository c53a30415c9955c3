import { describe, expect, it } from 'vitest'
import type { Snapshot } from '@/core/types'
import { litSteps, LOOP_STEPS, loopSentence, loopSentenceParts } from './loopDiagram'
import { makeSnapshot } from '@/testing/testSnapshot'

describe('lit steps', () => {
  it.each<[string, Partial<Snapshot>, number[]]>([
    ['select before anything was seen', { phase: { kind: 'select' } }, [0]],
    [
      'select at the start of a new epoch',
      { phase: { kind: 'select' }, cursor: 0, inBatch: 0, samplesSeen: 55000 },
      [11, 0],
    ],
    [
      'select at the start of a new batch',
      { phase: { kind: 'select' }, cursor: 64, inBatch: 0, samplesSeen: 64 },
      [10, 0],
    ],
    ['select within a batch', { phase: { kind: 'select' }, cursor: 5, inBatch: 5, samplesSeen: 5 }, [9, 0]],
    ['forward into the first layer', { phase: { kind: 'forward', layer: 0 } }, [1, 2]],
    ['forward into a later layer', { phase: { kind: 'forward', layer: 2 } }, [2]],
    ['loss', { phase: { kind: 'loss' } }, [3, 4, 5]],
    ['backward', { phase: { kind: 'backward', layer: 1 } }, [6, 7]],
    ['update', { phase: { kind: 'update' } }, [8]],
    ['done', { phase: { kind: 'done' } }, []],
  ])('%s', (_, changes, lit) => {
    expect(litSteps(makeSnapshot(changes))).toEqual(lit)
  })

  it('lights nothing without a snapshot and has twelve steps', () => {
    expect(litSteps(null)).toEqual([])
    expect(LOOP_STEPS).toHaveLength(12)
    expect(LOOP_STEPS[11]).toBe('Nouvelle epoch')
  })
})

describe('the next-step sentence', () => {
  const answered: Partial<Snapshot> = {
    current: { index: 3, label: 7, prediction: 2, confidence: 0.4, loss: 1.6094, correct: false, pixels: [] },
    probabilities: Float32Array.from([0, 0, 0.4, 0, 0, 0, 0, 0.2, 0, 0]),
  }

  it.each<[string, Partial<Snapshot>, string]>([
    [
      'select',
      { phase: { kind: 'select' }, cursor: 9, epochSize: 55000 },
      'Prochaine étape : tirer l’image suivante dans l’ordre aléatoire de l’epoch (10 sur 55000).',
    ],
    [
      'forward into the first layer',
      { phase: { kind: 'forward', layer: 0 } },
      'Prochaine étape : chacun des 64 neurones de la couche 1 calcule z = Σ w·x + b sur les 784 pixels, puis applique ReLU (max(0, z)).',
    ],
    [
      'forward into the second layer',
      { phase: { kind: 'forward', layer: 1 } },
      'Prochaine étape : chacun des 32 neurones de la couche 2 calcule z = Σ w·x + b sur les 64 activations de la couche 1, puis applique ReLU (max(0, z)).',
    ],
    [
      'forward into the output',
      { phase: { kind: 'forward', layer: 2 } },
      'Prochaine étape : la couche de sortie calcule 10 sommes pondérées à partir des 32 activations de la couche 2, puis le softmax les transforme en probabilités.',
    ],
    [
      'backward from the output, with the answer',
      { ...answered, phase: { kind: 'backward', layer: 2 } },
      'Le réseau a répondu 2 (40,0 %) pour un 7 : loss = -ln(0,200) = 1,609. Prochaine étape : l’erreur de sortie vaut p - y (probabilité moins 1 pour le bon chiffre, moins 0 pour les autres). Elle donne le gradient de chaque poids de la dernière couche.',
    ],
    [
      'backward into a hidden layer',
      { ...answered, phase: { kind: 'backward', layer: 0 } },
      'Le réseau a répondu 2 (40,0 %) pour un 7 : loss = -ln(0,200) = 1,609. Prochaine étape : l’erreur remonte vers la couche 1 à travers les poids (Wᵀ · erreur), et chaque poids reçoit son gradient : erreur du neurone × valeur d’entrée.',
    ],
    [
      'update',
      { phase: { kind: 'update' }, inBatch: 32 },
      'Prochaine étape : les gradients des 32 images du batch sont moyennés, puis chaque poids bouge d’un petit pas dans la direction qui réduit la loss (learning rate 0,0100).',
    ],
    ['done', { phase: { kind: 'done' } }, 'Entraînement terminé : le réseau peut être évalué, inspecté et sauvegardé.'],
  ])('%s', (_, changes, sentence) => {
    const snapshot = makeSnapshot(changes)
    expect(loopSentence(snapshot)).toBe(sentence)
    const parts = loopSentenceParts(snapshot)!
    expect(parts.before + parts.figure + parts.after).toBe(sentence)
  })

  it('sets apart only the image’s place while images are drawn', () => {
    const parts = (changes: Partial<Snapshot>) => loopSentenceParts(makeSnapshot(changes))
    expect(parts({ phase: { kind: 'select' }, cursor: 40863 })?.figure).toBe('40864')
    // The box keeps the width of the epoch's last place from its first image on.
    expect(parts({ phase: { kind: 'select' }, cursor: 6, epochSize: 55000 })).toMatchObject({
      figure: '7',
      figureChars: 5,
    })
    expect(parts({ phase: { kind: 'loss' } })?.figure).toBe('')
    expect(parts({ setup: null })).toBeNull()
  })

  it('uses the sigmoid wording, leaves the prefix out before a prediction, and says nothing without a setup', () => {
    const sigmoid = makeSnapshot({ phase: { kind: 'forward', layer: 0 } })
    sigmoid.setup!.architecture.activation = 'sigmoid'
    expect(loopSentence(sigmoid)).toMatch(/puis applique la sigmoïde\.$/)
    const unanswered = makeSnapshot({ phase: { kind: 'backward', layer: 2 }, probabilities: null })
    expect(loopSentence(unanswered)).toMatch(/^Prochaine étape : l’erreur de sortie/)
    expect(loopSentence(makeSnapshot({ setup: null }))).toBeNull()
    expect(loopSentence(null)).toBeNull()
  })
})
