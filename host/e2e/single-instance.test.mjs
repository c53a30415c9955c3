// One copy per data folder: a second start on the folder of a running window brings that
// window forward and ends at once, and the first window goes on answering.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import { findWindow, launchApp, startDisplay } from './harness.mjs'

const TITLE = 'Quorvane - laboratoire de réseau de neurones'

let display
let app
before(async () => {
  display = await startDisplay()
  app = await launchApp({ display })
  await app.waitFor('return document.title', { timeoutMs: 30000 })
})
after(async () => {
  await app?.close()
  await display?.stop()
})

async function startSecondCopy(binary) {
  const second = spawn(binary, [], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, DISPLAY: display.display },
  })
  let stderr = ''
  second.stderr.on('data', (chunk) => {
    stderr += chunk
  })
  const [code] = await once(second, 'exit')
  return { code, stderr }
}

test('a second start on the same data folder exits with 0 and the first window still answers', async () => {
  const { code, stderr } = await startSecondCopy(app.binary)

  assert.equal(code, 0)
  assert.equal(stderr, 'Quorvane est déjà ouvert sur ce dossier de données : sa fenêtre passe au premier plan.\n')
  assert.ok(findWindow(display, TITLE), `no window titled ${TITLE}`)
  const location = await app.invoke('data_location')
  assert.equal(location.ok, true)
  assert.equal(location.value, `${app.folder}/Quorvane-donnees`)
})
