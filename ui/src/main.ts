import { createApp } from 'vue'
import './core/theme.css'
import App from './core/App.vue'
import { startEngineWorker } from './core/engineClient'
import { VIEW_COMPONENTS } from './views'

// The engine starts with the code, before the first view: start-up loads MNIST into it.
startEngineWorker()
createApp(App, { views: VIEW_COMPONENTS }).mount('#app')
