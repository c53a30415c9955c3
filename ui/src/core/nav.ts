// Which view is shown, and the hand-over of a test image to the inspection view.
import { reactive } from 'vue'

export interface ViewInfo {
  id: ViewId
  label: string
  hint: string
}

export type ViewId =
  'cours' | 'donnees' | 'entrainement' | 'inspection' | 'historique' | 'experience' | 'mes-chiffres' | 'experiences'

/** The side bar's views, in display order. */
export const VIEWS: readonly ViewInfo[] = [
  { id: 'cours', label: 'Cours', hint: 'Les notions de base' },
  { id: 'donnees', label: '1. Données', hint: 'Le dataset MNIST' },
  { id: 'entrainement', label: '2. Entraînement', hint: 'Regarder le réseau apprendre' },
  { id: 'inspection', label: '3. Inspection', hint: 'Pourquoi ce chiffre ?' },
  { id: 'historique', label: '4. Historique', hint: 'Courbes et retour en arrière' },
  { id: 'experience', label: '5. Expérience', hint: 'Dessiner un chiffre' },
  { id: 'mes-chiffres', label: '6. Mes chiffres', hint: 'Votre propre dataset' },
  { id: 'experiences', label: '7. Expériences guidées', hint: 'Dix situations à observer' },
]

/** What a hand-over points at in the view it opens: the element whose data-anchor is `anchor`. */
export interface HandOver {
  anchor: string
}

export interface NavState {
  view: ViewId
  /** A test-image index waiting for the inspection view, which resets it to null. */
  inspectTest: number | null
  /** The last navigation's target inside its view; a new object for each hand-over, null for the view's top. */
  handOver: HandOver | null
}

export const navState = reactive<NavState>({ view: 'donnees', inspectTest: null, handOver: null })

/** Shows a view at its top, or, given an anchor, at what the hand-over points at. */
export function navigate(id: ViewId, anchor: string | null = null): void {
  navState.handOver = anchor === null ? null : { anchor }
  navState.view = id
}

/** The inspection's answer is what a test image is handed over for. */
export const ANSWER_ANCHOR = 'answer'

export function inspectTestImage(index: number): void {
  navState.inspectTest = index
  navigate('inspection', ANSWER_ANCHOR)
}
