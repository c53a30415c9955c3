import { createApp } from 'vue'
import './core/theme.css'
import App from './core/App.vue'
import { startEngineWorker } from './core/engineClient'
import { preloadViews, VIEW_COMPONENTS } from './views'

// The engine starts with the code, before the first view: start-up loads MNIST into it.
startEngineWorker()
// Built in a task of its own: evaluating the code and building the shell in one task kept the
// page from answering for as long as both took.
setTimeout(() => {
  createApp(App, { views: VIEW_COMPONENTS }).mount('#app')
  void preloadViews()
})
