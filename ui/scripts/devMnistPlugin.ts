// Development server side of browser development mode: serves the MNIST status as JSON and the
// four gzip IDX files from one folder, QUORVANE_MNIST_DIR when set, else build/dev-mnist (the
// small real-digit set written by `make dev-data`). The folder's own digests are reported as
// the expected ones, so any genuine IDX set (MNIST, Fashion-MNIST, the dev set) reads as ready.
import { createHash } from 'node:crypto'
import { existsSync, readFileSync, statSync } from 'node:fs'
import { join, resolve } from 'node:path'
import type { IncomingMessage, ServerResponse } from 'node:http'
import type { Plugin } from 'vite'
import { MNIST_CATALOGUE } from '../src/core/mnistCatalogue.ts'

export function devMnistFolder(defaultFolder: string): string {
  const fromEnv = process.env.QUORVANE_MNIST_DIR
  return resolve(fromEnv && fromEnv.trim() !== '' ? fromEnv : defaultFolder)
}

export function missingFolderHint(folder: string): string {
  return (
    `[quorvane] Dossier MNIST introuvable ou incomplet : ${folder}\n` +
    '[quorvane] Créez le jeu de développement avec « make dev-data », ou lancez ' +
    '« QUORVANE_MNIST_DIR=/chemin/vers/les/fichiers make dev » sur un dossier qui contient ' +
    MNIST_CATALOGUE.map((f) => f.file).join(', ') +
    '.'
  )
}

const digestCache = new Map<string, { mtimeMs: number; size: number; sha256: string }>()

function fileDigest(path: string, mtimeMs: number, size: number): string | null {
  const cached = digestCache.get(path)
  if (cached && cached.mtimeMs === mtimeMs && cached.size === size) return cached.sha256
  try {
    const sha256 = createHash('sha256').update(readFileSync(path)).digest('hex')
    digestCache.set(path, { mtimeMs, size, sha256 })
    return sha256
  } catch {
    return null
  }
}

export function folderStatus(folder: string) {
  const files = MNIST_CATALOGUE.map(({ key, file }) => {
    const path = join(folder, file)
    let stat: ReturnType<typeof statSync> | null = null
    try {
      stat = statSync(path)
    } catch {
      stat = null
    }
    const present = stat !== null && stat.isFile()
    const sha256 = present ? fileDigest(path, stat!.mtimeMs, stat!.size) : null
    const size = present ? stat!.size : 0
    return {
      key,
      file,
      present,
      size,
      expectedSize: size,
      expectedSha256: sha256 ?? '',
      sha256,
      verified: sha256 !== null,
    }
  })
  return { directory: folder, ready: files.every((f) => f.verified), files }
}

function send(res: ServerResponse, status: number, type: string, body: string | Buffer): void {
  res.statusCode = status
  res.setHeader('Content-Type', type)
  res.setHeader('Cache-Control', 'no-store')
  res.end(body)
}

export function devMnistMiddleware(folder: string) {
  return (req: IncomingMessage, res: ServerResponse, next: () => void): void => {
    const url = (req.url ?? '').split('?')[0]
    if (url === '/__dev/mnist/status') {
      if (!existsSync(folder)) return send(res, 404, 'text/plain; charset=utf-8', missingFolderHint(folder))
      return send(res, 200, 'application/json', JSON.stringify(folderStatus(folder)))
    }
    const prefix = '/__dev/mnist/file/'
    if (url.startsWith(prefix)) {
      // Only the four catalogue names are served: the request never chooses a path.
      const name = decodeURIComponent(url.slice(prefix.length))
      const entry = MNIST_CATALOGUE.find((f) => f.file === name)
      const path = entry ? join(folder, entry.file) : null
      if (!path || !existsSync(path)) return send(res, 404, 'text/plain; charset=utf-8', `${name} introuvable`)
      // Raw gzip bytes, no Content-Encoding: the page decompresses them itself as the host would.
      return send(res, 200, 'application/octet-stream', readFileSync(path))
    }
    next()
  }
}

interface MnistServer {
  config: { logger: { warn(text: string): void; info(text: string): void } }
  middlewares: { use(handler: ReturnType<typeof devMnistMiddleware>): unknown }
}

function serveFolder(server: MnistServer, defaultFolder: string): void {
  const folder = devMnistFolder(defaultFolder)
  if (!folderStatus(folder).ready) server.config.logger.warn(missingFolderHint(folder))
  else server.config.logger.info(`[quorvane] MNIST de développement servi depuis ${folder}`)
  server.middlewares.use(devMnistMiddleware(folder))
}

export function devMnistPlugin(defaultFolder: string): Plugin {
  return {
    name: 'quorvane-dev-mnist',
    apply: 'serve',
    configureServer(server) {
      serveFolder(server, defaultFolder)
    },
    // The built page served the same way: what the learner runs, measured without Vue's
    // development checks.
    configurePreviewServer(server) {
      serveFolder(server, defaultFolder)
    },
  }
}
