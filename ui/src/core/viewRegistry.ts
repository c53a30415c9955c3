// Finds each view by its file. Views are written alongside the shell; until a view's file
// exists the shell shows a placeholder in its place.
import type { Component } from 'vue'
import type { ViewId } from './nav'
import ViewPlaceholder from './ViewPlaceholder.vue'

const VIEW_FILES: Record<ViewId, string> = {
  cours: '../explore/CoursView.vue',
  donnees: '../explore/DataView.vue',
  entrainement: '../training/TrainView.vue',
  inspection: '../explore/InspectView.vue',
  historique: '../training/HistoryView.vue',
  experience: '../explore/ExperienceView.vue',
  'mes-chiffres': '../explore/UserDataView.vue',
  experiences: '../training/ExperimentsView.vue',
}

// Eager: the whole interface ships as one script, and a view's first showing must not wait.
const modules = import.meta.glob<{ default: Component }>(['../training/*View.vue', '../explore/*View.vue'], {
  eager: true,
})

export function viewComponent(id: ViewId): Component | null {
  return modules[VIEW_FILES[id]]?.default ?? null
}

export { ViewPlaceholder }
