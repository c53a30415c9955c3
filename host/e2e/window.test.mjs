// The real application window under Xvfb, driven through WebKitWebDriver.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { once } from 'node:events'
import fs from 'node:fs/promises'
import http from 'node:http'
import path from 'node:path'
import {
  artefactDir,
  defaultBinary,
  embeddedUiDist,
  findWindow,
  launchApp,
  makeTempFolder,
  ordinaryUser,
  startDisplay,
} from './harness.mjs'

const TITLE = 'Quorvane - laboratoire de réseau de neurones'

let display
const madeFolders = []
async function tempFolder(prefix) {
  const folder = await makeTempFolder(prefix)
  madeFolders.push(folder)
  return folder
}

before(async () => {
  display = await startDisplay()
})
after(async () => {
  await display?.stop()
  for (const folder of madeFolders) {
    await fs.chmod(folder, 0o755).catch(() => {})
    // The application's helper processes may still be writing caches as they end.
    await fs
      .rm(folder, {
        recursive: true,
        force: true,
        maxRetries: 10,
        retryDelay: 200,
      })
      .catch(() => {})
  }
})

// A local server that counts the requests reaching it: the page must never get there.
async function countingServer() {
  let hits = 0
  const server = http.createServer((request, response) => {
    hits += 1
    response.end('network')
  })
  server.listen(0, '127.0.0.1')
  await once(server, 'listening')
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    hits: () => hits,
    close: () => new Promise((resolve) => server.close(resolve)),
  }
}

test('a fresh start beside a writable folder: window, data folder, bridge and policy', async (t) => {
  const app = await launchApp({ display })
  t.after(() => app.close())

  await app.waitFor(
    'return document.readyState === "complete" && document.getElementById("app")?.childElementCount > 0',
  )
  // The driver starts the application when the session is requested; the page's paint
  // timing gives the first painted frame on the same clock.
  const firstPaint = await app.execute(`const paint = performance.getEntriesByType('paint')[0];
    return paint ? performance.timeOrigin + paint.startTime : null;`)
  t.diagnostic(
    `first paint ${firstPaint ? Math.round(firstPaint - app.startedAt) + ' ms' : 'not reported'} after the start request; ` +
      `interface ready ${Math.round(performance.now() - app.started)} ms after it`,
  )

  await t.test('the main window has its title and opens at 1440 × 900', async () => {
    const windows = execFileSync('xwininfo', ['-root', '-tree', '-display', display.display]).toString()
    assert.match(windows, new RegExp(`"${TITLE}".*1440x900`))
    assert.deepEqual(await app.execute('return [innerWidth, innerHeight]'), [1440, 900])
    assert.equal(await app.execute('return location.href'), 'quorvane://localhost/index.html')
  })

  await t.test('the window carries the application identifier as its class, and an icon when not installed', () => {
    const window = findWindow(display, TITLE)
    assert.deepEqual(window.wmClass, ['fr.quorvane.laboratoire', 'fr.quorvane.laboratoire'])
    assert.ok(window.iconSizes.length > 0, 'no icon')
  })

  await t.test('the data folder is beside the executable with no probe left', async () => {
    const invoked = await app.invoke('data_location')
    assert.deepEqual(invoked, {
      ok: true,
      value: path.join(app.folder, 'Quorvane-donnees'),
    })
    assert.ok(!(await fs.readdir(path.join(app.folder, 'Quorvane-donnees'))).includes('.ecriture'))
    // The interface shows the answer it received through the bridge.
    await app.waitFor('return document.body.innerText.includes(arguments[0])', { args: [invoked.value] })
    // Same answer later in the life of the process.
    assert.deepEqual(await app.invoke('data_location'), invoked)
  })

  await t.test('unknown commands and bad arguments fail with the bridge text', async () => {
    assert.deepEqual(await app.invoke('nope'), {
      ok: false,
      error: 'commande inconnue : nope',
    })
    assert.deepEqual(await app.invoke('mnist_read', {}), {
      ok: false,
      error: 'argument manquant : key',
    })
    assert.deepEqual(await app.invoke('mnist_read', { key: 7 }), {
      ok: false,
      error: 'argument invalide : key doit être un texte',
    })
    assert.deepEqual(await app.invoke('model_save', {}), {
      ok: false,
      error: 'corps binaire attendu',
    })
    // A request that skips the bridge script and uses GET is refused too.
    const viaGet = await app.executeAsync(`const done = arguments[0];
      fetch('quorvane://localhost/ipc/data_location').then(async (r) => done([r.status, await r.text()]), (e) => done(String(e)));`)
    assert.deepEqual(viaGet, [405, 'le pont de commandes attend une requête POST'])
  })

  await t.test('the window cannot be made smaller than 1100 × 700', async () => {
    await app.setWindowRect({ width: 800, height: 500 })
    const rect = await app.windowRect()
    assert.ok(rect.width >= 1100 && rect.height >= 700, JSON.stringify(rect))
    assert.deepEqual(await app.execute('return [innerWidth >= 1100, innerHeight >= 700]'), [true, true])
    await app.setWindowRect({ width: 1440, height: 900 })
  })

  await t.test('the engine worker starts and its WebAssembly module answers', async () => {
    const assets = await fs.readdir(path.join(await embeddedUiDist(), 'assets'))
    const worker = assets.find((name) => /^engine\.worker-.*\.js$/.test(name))
    assert.ok(worker, `no engine worker among the embedded assets: ${assets.join(', ')}`)
    // Any reply carrying our request id proves the module was fetched and compiled
    // under the worker's own policy; a blocked module answers "Moteur indisponible".
    const reply = await app.executeAsync(
      `const [url, done] = arguments;
      const worker = new Worker(url, { type: 'module' });
      worker.onerror = (event) => done({ failed: String(event.message) });
      worker.onmessage = (event) => {
        if (event.data && (event.data.requestId === 77 || event.data.type === 'error')) done(event.data);
      };
      worker.postMessage({ type: 'evaluate', requestId: 77, on: 'test' });`,
      [`/assets/${worker}`],
    )
    assert.equal(reply.requestId, 77, JSON.stringify(reply))
  })

  await fs.mkdir(artefactDir, { recursive: true })
  const shot = await app.screenshot(path.join(artefactDir, 'window.png'))
  t.diagnostic(`screenshot: ${shot}`)

  // Last: after a refused navigation the driver holds back commands that wait for a
  // loaded page (screenshots), although the page itself carries on.
  await t.test('the page can neither fetch from the network nor navigate away', async () => {
    const server = await countingServer()
    t.after(() => server.close())
    const fetched = await app.executeAsync(
      `const [url, done] = arguments;
      fetch(url).then(() => done('reached'), (error) => done('blocked: ' + error.message));`,
      [server.url],
    )
    assert.match(fetched, /^blocked/)

    await app.execute('location.href = arguments[0]', [server.url])
    await new Promise((resolve) => setTimeout(resolve, 500))
    assert.equal(await app.execute('return location.href'), 'quorvane://localhost/index.html')
    assert.equal(server.hits(), 0)
  })
})

test('progress messages reach the page in order, ahead of the answer', async (t) => {
  // The download goes through a local proxy that refuses every tunnel, so each mirror
  // fails at once and reports it on the channel; nothing leaves the machine.
  const proxy = http.createServer()
  const tunnels = []
  proxy.on('connect', (request, socket) => {
    tunnels.push(request.url)
    socket.end('HTTP/1.1 403 Forbidden\r\n\r\n')
  })
  proxy.listen(0, '127.0.0.1')
  await once(proxy, 'listening')
  t.after(() => new Promise((resolve) => proxy.close(resolve)))
  const proxyUrl = `http://127.0.0.1:${proxy.address().port}`

  const app = await launchApp({
    display,
    env: { https_proxy: proxyUrl, HTTPS_PROXY: proxyUrl },
  })
  t.after(() => app.close())

  // The listener records what it had received when the call settled.
  const result = await app.executeAsync(`const done = arguments[0];
    const bridge = window.__QUORVANE_BRIDGE__;
    const seen = [];
    bridge.invoke('mnist_download', { onEvent: bridge.channel((message) => seen.push(message)) })
      .then((value) => done({ value, seen: [...seen] }), (error) => done({ error, seen: [...seen] }));`)

  assert.equal(typeof result.error, 'string')
  assert.match(result.error, / : aucun miroir n'a fourni un fichier intègre$/)
  assert.equal(result.seen.length, tunnels.length, JSON.stringify(result))
  assert.ok(tunnels.length >= 2)
  // One message per mirror tried, in the order the host tried them.
  assert.deepEqual(
    result.seen.map((message) => new URL(message.url).host + ':443'),
    tunnels,
  )
})

test('an install folder where the data folder cannot be made falls back to the per-user directory', async (t) => {
  // Running as root, a folder without write permission is still writable, so the
  // folder is blocked another way: a plain file already holds the data folder's name.
  const folder = await tempFolder()
  const userData = path.join(await tempFolder('quorvane-xdg-'), 'share')
  await fs.writeFile(path.join(folder, 'Quorvane-donnees'), 'not a folder')

  const app = await launchApp({
    display,
    folder,
    env: { XDG_DATA_HOME: userData },
  })
  t.after(() => app.close())

  const perUser = path.join(userData, 'fr.quorvane.laboratoire')
  assert.deepEqual(await app.invoke('data_location'), {
    ok: true,
    value: perUser,
  })
  // Nothing is created ahead of need, and the blocking file is left alone.
  await assert.rejects(fs.stat(perUser), { code: 'ENOENT' })
  assert.equal(await fs.readFile(path.join(folder, 'Quorvane-donnees'), 'utf8'), 'not a folder')
  assert.deepEqual((await fs.readdir(folder)).sort(), ['Quorvane-donnees', 'quorvane'])
})

test('a read-only install folder falls back to the per-user directory', async (t) => {
  const folder = await tempFolder()
  const { home, env, uid } = await ordinaryUser()
  madeFolders.push(home)
  const userData = env.XDG_DATA_HOME
  await fs.copyFile(defaultBinary, path.join(folder, 'quorvane'))
  await fs.chmod(path.join(folder, 'quorvane'), 0o755)
  await fs.chmod(folder, 0o555)

  const app = await launchApp({
    display,
    folder,
    binary: path.join(folder, 'quorvane'),
    env,
    uid,
  })
  t.after(() => app.close())

  const perUser = path.join(userData, 'fr.quorvane.laboratoire')
  assert.deepEqual(await app.invoke('data_location'), {
    ok: true,
    value: perUser,
  })
  assert.deepEqual(await fs.readdir(folder), ['quorvane'])
})

test('without a display the application says why on standard error and ends with status 1', async () => {
  const folder = await tempFolder()
  const binary = path.join(folder, 'quorvane')
  await fs.copyFile(defaultBinary, binary)
  const env = { ...process.env }
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'GDK_BACKEND']) delete env[name]
  const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (chunk) => {
    stderr += chunk
  })
  const [code] = await once(child, 'exit')
  assert.equal(code, 1)
  assert.equal(stderr, "Quorvane n'a pas pu démarrer : affichage graphique indisponible\n")
})
