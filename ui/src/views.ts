// The component of each view, each in a code chunk of its own: the page's first task then only
// evaluates the shell, and each view's code runs in a task of its own instead of all of it in
// one long start. Imported by path, so that a moved or misspelt file fails the build; the shell
// receives them from main.ts and so never depends on a view itself.
import { defineAsyncComponent, h, type Component } from 'vue'
import type { ViewId } from './core/nav'

type ViewLoader = () => Promise<Component>

// In the order a learner usually opens them, which is the order they are loaded in.
const VIEW_LOADERS: Record<ViewId, ViewLoader> = {
  donnees: () => import('./explore/data/DataView.vue').then((m) => m.default),
  entrainement: () => import('./training/train/TrainView.vue').then((m) => m.default),
  inspection: () => import('./explore/inspect/InspectView.vue').then((m) => m.default),
  historique: () => import('./training/history/HistoryView.vue').then((m) => m.default),
  experience: () => import('./explore/experience/ExperienceView.vue').then((m) => m.default),
  'mes-chiffres': () => import('./explore/my-digits/UserDataView.vue').then((m) => m.default),
  experiences: () => import('./training/experiments/ExperimentsView.vue').then((m) => m.default),
  cours: () => import('./explore/course/CoursView.vue').then((m) => m.default),
}

const VIEW_LOAD_FAILED_TEXT = 'Cette vue n’a pas pu être chargée : relancez l’application.'

const LoadFailed: Component = () => h('p', { class: 'error', role: 'alert' }, VIEW_LOAD_FAILED_TEXT)

/** A view built once its code has arrived, or the failure's text in its place. */
export function asyncView(loader: ViewLoader): Component {
  return defineAsyncComponent({ loader, errorComponent: LoadFailed })
}

export const VIEW_COMPONENTS = Object.fromEntries(
  Object.entries(VIEW_LOADERS).map(([id, loader]) => [id, asyncView(loader)]),
) as Record<ViewId, Component>

/** Pause between two views' code, so that each one's evaluation stays a short task of its own. */
const PRELOAD_GAP_MS = 150

/**
 * Loads every view's code in the background, one after the other, so that a learner's first
 * visit to a view shows it at once instead of after its code arrives.
 */
export async function preloadViews(): Promise<void> {
  for (const load of Object.values(VIEW_LOADERS)) {
    await new Promise((resolve) => setTimeout(resolve, PRELOAD_GAP_MS))
    try {
      await load()
    } catch {
      // Opening that view tries again and shows the failure there.
    }
  }
}
