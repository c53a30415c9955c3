// Drives the real application window in tests: an Xvfb display, WebKitWebDriver, and the
// application binary copied into a folder of its own (so its data folder lands there).
//
//   const display = await startDisplay();
//   const app = await launchApp({ display });
//   await app.execute('return document.title');
//   await app.invoke('data_location');        // through the page's command bridge
//   await app.screenshot('/tmp/window.png');
//   await app.close(); await display.stop();
import { execFileSync, spawn } from 'node:child_process'
import { once } from 'node:events'
import fs from 'node:fs/promises'
import net from 'node:net'
import os from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
export const defaultBinary = process.env.QUORVANE_BIN ?? path.join(repoRoot, 'build/host/quorvane')
export const artefactDir = path.join(repoRoot, 'build/host/e2e')

// The interface folder the binary embeds, as its build recorded it.
export async function embeddedUiDist(binary = defaultBinary) {
  const cache = await fs.readFile(path.join(path.dirname(binary), 'CMakeCache.txt'), 'utf8').catch(() => '')
  const recorded = /^QUORVANE_UI_DIST:PATH=(.*)$/m.exec(cache)
  return recorded ? recorded[1] : path.join(repoRoot, 'build/ui')
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// Starts Xvfb on the first free display; the server itself reports which one.
export async function startDisplay({ width = 1920, height = 1080 } = {}) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  })
  let stderr = ''
  server.stderr.on('data', (chunk) => {
    stderr += chunk
  })
  const number = await new Promise((resolve, reject) => {
    let text = ''
    server.stdio[3].on('data', (chunk) => {
      text += chunk
      if (text.includes('\n')) resolve(text.trim())
    })
    server.once('exit', (code) => reject(new Error(`Xvfb exited (${code}): ${stderr}`)))
  })
  return {
    display: `:${number}`,
    async stop() {
      if (server.exitCode !== null) return
      server.kill('SIGTERM')
      await once(server, 'exit')
    },
  }
}

// The top-level window titled `title` on `display`, as the X server knows it: its id, its
// class (WM_CLASS, which docks match against a menu entry's StartupWMClass) and the sizes
// of the icon it carries. Null while no such window exists.
export function findWindow(display, title) {
  const tree = queryX(display, 'xwininfo', ['-root', '-tree'])
  const line = tree.split('\n').find((text) => text.includes(`"${title}"`))
  if (!line) return null
  const [, id, instance, className] = /^\s*(0x[0-9a-f]+) "[^"]*": \("([^"]*)" "([^"]*)"\)/.exec(line) ?? []
  const icon = queryX(display, 'xprop', ['-id', id, '_NET_WM_ICON'])
  const iconSizes = [...icon.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((match) => `${match[1]}x${match[2]}`)
  return { id, wmClass: [instance, className], iconSizes }
}

// A window that closes while xwininfo walks the tree fails the whole query (Bad Window), so a
// window another test is closing must not fail this one: the query is asked again.
function queryX(display, tool, args) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return execFileSync(tool, ['-display', display.display, ...args], { encoding: 'utf8', stdio: 'pipe' })
    } catch (error) {
      if (attempt === 5) throw error
    }
  }
}

export async function freePort() {
  const server = net.createServer()
  server.listen(0, '127.0.0.1')
  await once(server, 'listening')
  const { port } = server.address()
  server.close()
  await once(server, 'close')
  return port
}

export async function makeTempFolder(prefix = 'quorvane-e2e-') {
  return fs.realpath(await fs.mkdtemp(path.join(os.tmpdir(), prefix)))
}

// A home folder for a run as an ordinary user, with its environment. Running as root,
// every folder is writable, so the application then runs as the unprivileged user 65534:
// the only way to meet a truly read-only install folder. Pass `uid` on to `launchApp`.
export async function ordinaryUser(prefix = 'quorvane-home-') {
  const home = await makeTempFolder(prefix)
  await fs.chmod(home, 0o777)
  const env = {
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'share'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
  }
  const asRoot = process.getuid() === 0
  if (asRoot) {
    // The web process sandbox cannot reach the display for a user without a session here.
    env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1'
    env.XDG_RUNTIME_DIR = home
  }
  return { home, env, uid: asRoot ? 65534 : undefined }
}

// The command line that starts `command` as `uid` (as is when `uid` is undefined).
export function asUser(uid, command) {
  return uid === undefined ? command : ['setpriv', `--reuid=${uid}`, `--regid=${uid}`, '--clear-groups', ...command]
}

// Copies the binary into `folder` (a new temporary one by default) and starts it under
// WebKitWebDriver. `env` is added to the environment the application inherits, `args` to
// its command line after the automation flag. With
// `uid`, the driver and the application run as that user (needs root; see ordinaryUser).
export async function launchApp({ display, folder, binary = defaultBinary, env = {}, args = [], uid } = {}) {
  const home = folder ?? (await makeTempFolder())
  const ownsFolder = folder === undefined
  const copy = path.join(home, 'quorvane')
  if (path.resolve(binary) !== copy) {
    await fs.copyFile(binary, copy)
    await fs.chmod(copy, 0o755)
  }

  const port = await freePort()
  const command = asUser(uid, ['WebKitWebDriver', `--port=${port}`])
  const driver = spawn(command[0], command.slice(1), {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, DISPLAY: display.display, ...env },
  })
  let output = ''
  driver.stdout.on('data', (chunk) => {
    output += chunk
  })
  driver.stderr.on('data', (chunk) => {
    output += chunk
  })
  const base = `http://127.0.0.1:${port}`

  async function request(method, route, body) {
    const response = await fetch(base + route, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const reply = await response.json()
    if (!response.ok) {
      throw new Error(`${method} ${route}: ${reply.value?.error}: ${reply.value?.message}\n${output}`)
    }
    return reply.value
  }

  // The driver answers once its server is listening.
  for (let attempt = 0; ; attempt += 1) {
    try {
      await request('GET', '/status')
      break
    } catch (error) {
      if (attempt > 300 || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${output}`)
      await sleep(100)
    }
  }

  const started = performance.now()
  const startedAt = Date.now()
  const session = await request('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: copy, args: ['--automation', ...args] },
      },
    },
  })
  const sessionRoute = `/session/${session.sessionId}`

  const app = {
    folder: home,
    binary: copy,
    started,
    startedAt,
    driverOutput: () => output,
    execute: (script, args = []) => request('POST', `${sessionRoute}/execute/sync`, { script, args }),
    executeAsync: (script, args = []) => request('POST', `${sessionRoute}/execute/async`, { script, args }),
    title: () => request('GET', `${sessionRoute}/title`),
    // A click through the driver: real pointer events at the element's centre.
    async click(selector) {
      const found = await request('POST', `${sessionRoute}/element`, { using: 'css selector', value: selector })
      const id = Object.values(found)[0]
      await request('POST', `${sessionRoute}/element/${id}/click`, {})
    },
    windowRect: () => request('GET', `${sessionRoute}/window/rect`),
    setWindowRect: (rect) => request('POST', `${sessionRoute}/window/rect`, rect),
    async screenshot(file) {
      // The window paints without the GL compositor, and then the driver's screenshot waits
      // for a repaint that an idle page never makes: a one-pixel mark changes every frame
      // until the picture is taken.
      await app.execute(`const mark = document.createElement('div');
        mark.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;background:#000;pointer-events:none';
        document.body.append(mark);
        let frame = 0;
        const tick = () => { if (!mark.isConnected) return; mark.style.opacity = String(0.01 + (++frame % 2) * 0.01); requestAnimationFrame(tick) };
        window.__screenshotMark = mark;
        requestAnimationFrame(tick)`)
      let shot
      try {
        shot = await request('GET', `${sessionRoute}/screenshot`)
      } finally {
        await app.execute('window.__screenshotMark?.remove()')
      }
      const png = Buffer.from(shot, 'base64')
      await fs.mkdir(path.dirname(file), { recursive: true })
      await fs.writeFile(file, png)
      return file
    },
    // Waits until `script` (a function body) returns a truthy value.
    async waitFor(script, { timeoutMs = 10000, args = [] } = {}) {
      const deadline = performance.now() + timeoutMs
      for (;;) {
        const value = await app.execute(script, args)
        if (value) return value
        if (performance.now() > deadline) throw new Error(`timed out waiting for: ${script}`)
        await sleep(50)
      }
    },
    // Calls a host command through the page's bridge. Resolves to {ok, value} or
    // {ok: false, error}; byte results come back as {bytes: [...]}.
    invoke: (command, args) =>
      app.executeAsync(
        `const [command, args, done] = arguments;
       const payload = args && args.__bytes ? new Uint8Array(args.__bytes) : args;
       window.__QUORVANE_BRIDGE__.invoke(command, payload).then(
         (value) => done({ ok: true, value: value instanceof ArrayBuffer ? { bytes: [...new Uint8Array(value)] } : value }),
         (error) => done({ ok: false, error }));`,
        [command, args ?? null],
      ),
    async close() {
      try {
        await request('DELETE', sessionRoute)
      } finally {
        driver.kill('SIGTERM')
        if (driver.exitCode === null) await once(driver, 'exit')
        if (ownsFolder)
          await fs
            .rm(home, {
              recursive: true,
              force: true,
              maxRetries: 10,
              retryDelay: 200,
            })
            .catch(() => {})
      }
    },
  }
  return app
}
