// Shared end-to-end harness: once per test file, it makes sure the development MNIST set
// exists, starts the Vite dev server on a free port serving that set, and opens a headless
// Chromium on the page. Everything is closed again after the file's last test.
//
//   import { useE2E } from './harness'
//   const e2e = useE2E()
//   it('…', async () => { await e2e.page.goto(e2e.baseUrl); … })
import { execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, rmSync } from 'node:fs'
import { createServer as createNetServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath, URL } from 'node:url'
import { chromium, type BrowserContext, type Page } from 'playwright-core'
import { createServer, preview } from 'vite'
import { afterAll, beforeAll } from 'vitest'
import { MNIST_CATALOGUE } from '../src/core/mnistCatalogue'

const uiRoot = fileURLToPath(new URL('..', import.meta.url))
export const devMnistDir = fileURLToPath(new URL('../../build/dev-mnist', import.meta.url))

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export interface E2EContext {
  /** http://127.0.0.1:<port>/ of the dev server. */
  baseUrl: string
  page: Page
  context: BrowserContext
  /** Console errors and uncaught page errors seen so far, for tests that want a clean page. */
  pageErrors: string[]
  close(): Promise<void>
}

export interface E2EOptions {
  /** Folder of the four MNIST .gz files; the development set by default. */
  mnistDir?: string
  viewport?: { width: number; height: number }
  /** Folder of the production build (`make ui`) to serve instead of the dev server's page. */
  builtPage?: string
}

/** Serves the page on 127.0.0.1:port: the dev server, or the production build when given. */
async function startPageServer(
  port: number,
  viteCache: string,
  builtPage?: string,
): Promise<{ close(): Promise<void> }> {
  const common = { configFile: join(uiRoot, 'vite.config.ts'), root: uiRoot, logLevel: 'warn' as const }
  const listen = { port, strictPort: true, host: '127.0.0.1' }
  if (builtPage) return preview({ ...common, build: { outDir: builtPage }, preview: listen })
  const server = await createServer({
    ...common,
    // Its own dependency cache, with Vue pre-bundled up front: a dependency found while the
    // page loads would make Vite reload the page under the test's feet, and several test
    // runs may share the machine.
    cacheDir: viteCache,
    optimizeDeps: { include: ['vue'], noDiscovery: true },
    // No error overlay: it would cover the page and turn every failure into a click time-out;
    // errors reach the test through pageErrors instead.
    server: { ...listen, hmr: { overlay: false } },
  })
  await server.listen()
  return server
}

export function ensureDevMnist(): void {
  if (MNIST_CATALOGUE.every(({ file }) => existsSync(join(devMnistDir, file)))) return
  execFileSync(process.execPath, [join(uiRoot, 'scripts', 'make-dev-mnist.mjs'), devMnistDir], { stdio: 'inherit' })
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createNetServer()
    probe.once('error', reject)
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address()
      const port = typeof address === 'object' && address ? address.port : 0
      probe.close(() => resolve(port))
    })
  })
}

export async function startE2E(options: E2EOptions = {}): Promise<E2EContext> {
  const mnistDir = options.mnistDir ?? devMnistDir
  if (!options.mnistDir) ensureDevMnist()
  // Read by the dev server's MNIST plugin when it starts.
  process.env.QUORVANE_MNIST_DIR = mnistDir
  const port = await freePort()
  let server: { close(): Promise<void> } | null = null
  let context: BrowserContext | null = null
  const profile = mkdtempSync(join(tmpdir(), 'quorvane-chromium-'))
  const viteCache = mkdtempSync(join(tmpdir(), 'quorvane-vite-'))
  try {
    server = await startPageServer(port, viteCache, options.builtPage)
    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_ARGS,
      viewport: options.viewport ?? { width: 1440, height: 900 },
      locale: 'fr-FR',
    })
  } catch (error) {
    await context?.close().catch(() => {})
    await server?.close().catch(() => {})
    rmSync(profile, { recursive: true, force: true })
    rmSync(viteCache, { recursive: true, force: true })
    throw error
  }
  const page = context.pages()[0] ?? (await context.newPage())
  const pageErrors: string[] = []
  page.on('pageerror', (error) => pageErrors.push(error.message))
  page.on('console', (message) => {
    if (message.type() === 'error') pageErrors.push(message.text())
  })
  const openServer = server
  const openContext = context
  return {
    baseUrl: `http://127.0.0.1:${port}/`,
    page,
    context: openContext,
    pageErrors,
    async close() {
      await openContext.close().catch(() => {})
      await openServer.close().catch(() => {})
      rmSync(profile, { recursive: true, force: true })
      rmSync(viteCache, { recursive: true, force: true })
    },
  }
}

/** Starts the harness before the file's tests and closes it after them. */
export function useE2E(options: E2EOptions = {}): E2EContext {
  let current: E2EContext | null = null
  beforeAll(async () => {
    current = await startE2E(options)
  })
  afterAll(async () => {
    await current?.close()
  })
  const need = (): E2EContext => {
    if (!current) throw new Error('e2e harness not started: call useE2E() at the top of the file')
    return current
  }
  return {
    get baseUrl() {
      return need().baseUrl
    },
    get page() {
      return need().page
    },
    get context() {
      return need().context
    },
    get pageErrors() {
      return need().pageErrors
    },
    close: () => need().close(),
  }
}

/** Waits until the engine has the datasets (the data view can then show them). */
export async function waitForMnistLoaded(page: Page, timeout = 60_000): Promise<void> {
  // The start-up sequence ends with loadMnist; the sidebar's status box is always present,
  // so wait on the datasets themselves through a marker the shell sets on the document.
  await page.waitForFunction(() => document.documentElement.dataset.mnist === 'loaded', undefined, { timeout })
}
