// What the shell does once it is on screen, strictly one step after the other: a learner who
// already downloaded MNIST finds it loaded and in the engine without a click.
import { appState, loadHostInfo, loadMnist, loadUserDigits, refreshModels } from './store'

export async function runStartup(): Promise<void> {
  await loadHostInfo()
  await loadUserDigits()
  await refreshModels()
  if (appState.mnist.status?.ready) await loadMnist()
}
