import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'
import { devMnistPlugin } from './scripts/devMnistPlugin.ts'

const root = fileURLToPath(new URL('.', import.meta.url))
const devMnistDefault = fileURLToPath(new URL('../build/dev-mnist', import.meta.url))

export default defineConfig({
  plugins: [vue(), devMnistPlugin(devMnistDefault)],
  resolve: {
    alias: {
      '@': fileURLToPath(new URL('./src', import.meta.url)),
      '@engine-build': fileURLToPath(new URL('../build/engine', import.meta.url)),
    },
  },
  server: {
    port: 5310,
    strictPort: true,
    fs: {
      allow: [
        root,
        fileURLToPath(new URL('../engine', import.meta.url)),
        fileURLToPath(new URL('../build', import.meta.url)),
      ],
    },
  },
  worker: { format: 'es' },
  build: {
    outDir: fileURLToPath(new URL('../build/ui', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
  },
})
