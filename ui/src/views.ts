// The component of each view. Imported by name, so that a moved or misspelt file fails the
// build; the shell receives them from main.ts and so never depends on a view itself.
import type { Component } from 'vue'
import type { ViewId } from './core/nav'
import CoursView from './explore/course/CoursView.vue'
import DataView from './explore/data/DataView.vue'
import ExperienceView from './explore/experience/ExperienceView.vue'
import InspectView from './explore/inspect/InspectView.vue'
import UserDataView from './explore/my-digits/UserDataView.vue'
import ExperimentsView from './training/experiments/ExperimentsView.vue'
import HistoryView from './training/history/HistoryView.vue'
import TrainView from './training/train/TrainView.vue'

export const VIEW_COMPONENTS: Record<ViewId, Component> = {
  cours: CoursView,
  donnees: DataView,
  entrainement: TrainView,
  inspection: InspectView,
  historique: HistoryView,
  experience: ExperienceView,
  'mes-chiffres': UserDataView,
  experiences: ExperimentsView,
}
