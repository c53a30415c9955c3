// The twelve steps of the training loop, which of them the engine is in, and the sentence that
// says what its next step will do with the current numbers.
import { formatDecimal, formatLoss, formatPercent } from '@/core/format'
import type { Snapshot } from '@/core/types'

export const LOOP_STEPS: readonly string[] = [
  'Sélection d’une image MNIST',
  'Image → valeurs numériques',
  'Propagation avant',
  'Calcul de la prédiction',
  'Comparaison avec la valeur attendue',
  'Calcul de la loss',
  'Rétropropagation',
  'Calcul des gradients',
  'Mise à jour des poids',
  'Image suivante',
  'Nouveau batch',
  'Nouvelle epoch',
]

/** Indices of LOOP_STEPS to light for the snapshot's next phase. */
export function litSteps(snapshot: Snapshot | null): number[] {
  if (!snapshot) return []
  const { kind, layer } = snapshot.phase
  switch (kind) {
    case 'select':
      if (snapshot.samplesSeen <= 0) return [0]
      // A selection right after an epoch or a batch boundary starts that new epoch or batch.
      if (snapshot.cursor === 0) return [11, 0]
      if (snapshot.inBatch === 0) return [10, 0]
      return [9, 0]
    case 'forward':
      return layer === 0 ? [1, 2] : [2]
    case 'loss':
      return [3, 4, 5]
    case 'backward':
      return [6, 7]
    case 'update':
      return [8]
    default:
      return []
  }
}

function layerInputs(sizes: readonly number[], t: number): string {
  return t === 0 ? '784 pixels' : `${sizes[t]} activations de la couche ${t}`
}

/** "Le réseau a répondu …" once the current image has a prediction, else empty. */
function resultPrefix(snapshot: Snapshot): string {
  const current = snapshot.current
  if (!current || current.prediction < 0) return ''
  const p = snapshot.probabilities?.[current.label] ?? 0
  return `Le réseau a répondu ${current.prediction} (${formatPercent(current.confidence)}) pour un ${current.label} : loss = -ln(${formatDecimal(
    p,
    3,
  )}) = ${formatLoss(current.loss, 3)}. `
}

/**
 * The detail sentence around the one figure that moves from a snapshot to the next: the image's
 * place in the epoch while images are drawn. The page keeps that figure in a box of its own, so
 * that a new number does not lay out the whole view again.
 */
export interface SentenceParts {
  before: string
  figure: string
  after: string
  /** The characters the figure's box holds: as many as the epoch's size, which its place never passes. */
  figureChars: number
}

function selectParts(snapshot: Snapshot): SentenceParts {
  return {
    before: 'Prochaine étape : tirer l’image suivante dans l’ordre aléatoire de l’epoch (',
    figure: String(snapshot.cursor + 1),
    after: ` sur ${snapshot.epochSize}).`,
    figureChars: String(snapshot.epochSize).length,
  }
}

export function loopSentenceParts(snapshot: Snapshot | null): SentenceParts | null {
  if (snapshot?.setup && snapshot.phase.kind === 'select') return selectParts(snapshot)
  const sentence = loopSentence(snapshot)
  return sentence === null ? null : { before: sentence, figure: '', after: '', figureChars: 0 }
}

/** The detail sentence; null without a setup (a loaded model has nothing to step through). */
export function loopSentence(snapshot: Snapshot | null): string | null {
  if (!snapshot?.setup) return null
  const sizes = snapshot.sizes
  const lastLayer = sizes.length - 2
  const t = snapshot.phase.layer ?? 0
  switch (snapshot.phase.kind) {
    case 'select': {
      const { before, figure, after } = selectParts(snapshot)
      return before + figure + after
    }
    case 'forward': {
      if (t === lastLayer) {
        return `Prochaine étape : la couche de sortie calcule 10 sommes pondérées à partir des ${layerInputs(sizes, t)}, puis le softmax les transforme en probabilités.`
      }
      const activation = snapshot.setup.architecture.activation === 'relu' ? 'ReLU (max(0, z))' : 'la sigmoïde'
      return `Prochaine étape : chacun des ${sizes[t + 1]} neurones de la couche ${t + 1} calcule z = Σ w·x + b sur les ${layerInputs(sizes, t)}, puis applique ${activation}.`
    }
    case 'loss':
      return 'Prochaine étape : comparer les probabilités au chiffre attendu et calculer la loss = -ln(probabilité donnée au bon chiffre).'
    case 'backward':
      if (t === lastLayer) {
        return `${resultPrefix(snapshot)}Prochaine étape : l’erreur de sortie vaut p - y (probabilité moins 1 pour le bon chiffre, moins 0 pour les autres). Elle donne le gradient de chaque poids de la dernière couche.`
      }
      return `${resultPrefix(snapshot)}Prochaine étape : l’erreur remonte vers la couche ${t + 1} à travers les poids (Wᵀ · erreur), et chaque poids reçoit son gradient : erreur du neurone × valeur d’entrée.`
    case 'update':
      return `Prochaine étape : les gradients des ${snapshot.inBatch} images du batch sont moyennés, puis chaque poids bouge d’un petit pas dans la direction qui réduit la loss (learning rate ${formatDecimal(snapshot.setup.config.learningRate, 4)}).`
    case 'done':
      return 'Entraînement terminé : le réseau peut être évalué, inspecté et sauvegardé.'
    default:
      return null
  }
}
