// Builds the interface with the real-window test pages beside it, into build/models-e2e/ui, which
// a test build of the host embeds.
import { fileURLToPath, URL } from 'node:url'
import { mergeConfig } from 'vite'
import base from '../../vite.config'

export default mergeConfig(base, {
  build: {
    outDir: fileURLToPath(new URL('../../../build/models-e2e/ui', import.meta.url)),
    emptyOutDir: true,
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL('../../index.html', import.meta.url)),
        models: fileURLToPath(new URL('./models-panel.html', import.meta.url)),
      },
    },
  },
})
