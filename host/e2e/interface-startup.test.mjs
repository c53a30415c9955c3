// The interface's start-up inside the real window (host mode): it finds the command bridge,
// shows the data directory and the MNIST status of a fresh data folder, and reports no error.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import path from 'node:path'
import { artefactDir, launchApp, startDisplay } from './harness.mjs'

let display
before(async () => {
  display = await startDisplay()
})
after(async () => {
  await display?.stop()
})

test('start-up in the window: data directory and four absent MNIST files on a fresh data folder', async (t) => {
  const app = await launchApp({ display })
  t.after(() => app.close())
  const dataDir = path.join(app.folder, 'Quorvane-donnees')

  // The shell runs loadHostInfo first; the data view shows its result once both answers came.
  await app.waitFor('return document.querySelector("[data-testid=data-dir]")?.textContent.trim() === arguments[0]', {
    args: [dataDir],
    timeoutMs: 20000,
  })
  // The shell marks the MNIST status it received on the document, one word per catalogue file.
  await app.waitFor('return document.documentElement.dataset.mnistFiles === "absent absent absent absent"', {
    timeoutMs: 20000,
  })

  const page = await app.execute(`return {
    current: document.querySelector('.view-button[aria-current="page"]')?.dataset.view,
    engineBox: document.querySelector('[data-testid="engine-status"]')?.innerText,
    alerts: [...document.querySelectorAll('[role="alert"]')].map((el) => el.innerText),
    mnist: document.documentElement.dataset.mnist,
  }`)
  assert.equal(page.current, 'donnees')
  assert.match(page.engineBox, /Aucun réseau/)
  assert.doesNotMatch(page.engineBox, /Mode navigateur/, 'the bridge is present, so this is host mode')
  assert.deepEqual(page.alerts, [])
  assert.equal(page.mnist, 'absent', 'nothing to load before a download')
  await app.screenshot(path.join(artefactDir, 'interface-startup.png'))
})
