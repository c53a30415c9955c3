// The course's chapters in reading order, with the view each one points to.
import type { ViewId } from '@/core/nav'

export interface ChapterLink {
  label: string
  target: ViewId
  /** What the link points at inside its view (a data-anchor there); its top when absent. */
  anchor?: string
}

export interface Chapter {
  number: number
  id: string
  title: string
  link: ChapterLink | null
}

const link = (label: string, target: ViewId, anchor?: string): ChapterLink =>
  anchor ? { label, target, anchor } : { label, target }

export const chapters: readonly Chapter[] = [
  {
    number: 1,
    id: 'image',
    title: 'Une image, ce sont des nombres',
    link: link('Voir une image en matrice', 'donnees', 'image-detail'),
  },
  {
    number: 2,
    id: 'neurone',
    title: 'Un neurone',
    link: link('Calcul d’un neurone sur une vraie image', 'inspection', 'neuron-computation'),
  },
  { number: 3, id: 'activation', title: 'La fonction d’activation', link: null },
  { number: 4, id: 'reseau', title: 'Un réseau de neurones', link: link('Le réseau en direct', 'entrainement') },
  { number: 5, id: 'softmax', title: 'Des scores aux probabilités : le softmax', link: null },
  { number: 6, id: 'loss', title: 'La loss : mesurer l’erreur', link: null },
  { number: 7, id: 'gradient', title: 'Le gradient et la descente de gradient', link: null },
  {
    number: 8,
    id: 'retro',
    title: 'La rétropropagation',
    link: link('Suivre l’erreur couche par couche', 'inspection', 'backprop'),
  },
  { number: 9, id: 'batch', title: 'Image, batch, epoch', link: link('Avancer image par image', 'entrainement') },
  {
    number: 10,
    id: 'hyper',
    title: 'Learning rate, momentum et autres réglages',
    link: link('Expériences 4 et 5', 'experiences', 'experience-4'),
  },
  {
    number: 11,
    id: 'jeux',
    title: 'Entraînement, validation, test',
    link: link('Courbes entraînement / validation', 'historique'),
  },
  {
    number: 12,
    id: 'sur',
    title: 'Sous-apprentissage et surapprentissage',
    link: link('Expériences 6, 7 et 9', 'experiences', 'experience-6'),
  },
  {
    number: 13,
    id: 'generalisation',
    title: 'Généralisation et biais des données',
    link: link('Comparer vos chiffres à MNIST', 'mes-chiffres', 'handwriting-comparison'),
  },
  { number: 14, id: 'modele', title: 'Le modèle sauvegardé', link: link('Utiliser le modèle', 'experience') },
  { number: 15, id: 'lora', title: 'Fine-tuning et LoRA', link: null },
  { number: 16, id: 'glossaire', title: 'Glossaire', link: null },
]

export const FIRST_CHAPTER = 'image'
