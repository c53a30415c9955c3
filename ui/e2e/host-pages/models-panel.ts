// A page for the real-window tests: the models panel and the history view alone, over the real
// host adapter (the window's command bridge), the real store and the real engine worker. The
// window has no MNIST files in the test's data folder, so the test hands the engine a few
// images itself through the hook below, as the start-up would after reading MNIST.
import { createApp, h } from 'vue'
import '@/core/theme.css'
import { postToEngine, startEngineWorker } from '@/core/engineClient'
import { appState } from '@/core/store'
import HistoryView from '@/training/history/HistoryView.vue'
import ModelsPanel from '@/shared/ModelsPanel.vue'

function dataset(name: string, images: number[], labels: number[]) {
  return {
    name,
    count: labels.length,
    width: 28,
    height: 28,
    images: Uint8Array.from(images),
    labels: Uint8Array.from(labels),
  }
}

const hook = {
  sendDatasets(trainImages: number[], trainLabels: number[], testImages: number[], testLabels: number[]): void {
    postToEngine({
      type: 'datasets',
      train: dataset('MNIST entraînement', trainImages, trainLabels),
      test: dataset('MNIST test', testImages, testLabels),
    })
  },
  backendKind: () => appState.backendKind,
}
;(window as unknown as { __modelsPage: typeof hook }).__modelsPage = hook

startEngineWorker()
createApp({
  render: () =>
    h('main', { class: 'stack', style: 'padding: 16px' }, [
      h('section', { class: 'panel' }, [h(ModelsPanel)]),
      h(HistoryView),
    ]),
}).mount('#app')
