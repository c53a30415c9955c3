// Launching a guided experiment: the refusal, the move to the learner's digits, or the
// setup sent to the engine (and run at full speed for the experiments that train).
import type { TrainingSetup } from '@/core/types'
import type { ViewId } from '@/core/nav'
import type { ExperimentRecord } from '@/shared/presets'

export const MNIST_MISSING = 'Chargez d’abord le dataset MNIST (écran Données).'

export interface LaunchActions {
  mnistLoaded: () => boolean
  navigate: (view: ViewId) => void
  setupTraining: (setup: TrainingSetup) => void
  runTraining: (mode: 'fast', imagesPerSecond: number) => void
  clearTestResult: () => void
}

/** Runs the launch and returns the launch message to show (empty when none). */
export function launchExperiment(experiment: ExperimentRecord, act: LaunchActions): string {
  if (experiment.action === 'user-digits') {
    act.navigate('mes-chiffres')
    return ''
  }
  // Without the training set the engine could only answer with an error; say so before sending anything.
  if (!act.mnistLoaded()) return MNIST_MISSING
  if (!experiment.setup) return ''
  act.clearTestResult()
  act.setupTraining(experiment.setup)
  if (experiment.action === 'fast') act.runTraining('fast', 5)
  act.navigate('entrainement')
  return ''
}
