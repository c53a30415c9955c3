// The learner's drawings in the real window: drawn on the pad, written to "user-digits.json"
// in the data folder, and shown again after the application is closed and started anew.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs/promises'
import path from 'node:path'
import { artefactDir, launchApp, makeTempFolder, startDisplay } from './harness.mjs'

let display
before(async () => {
  display = await startDisplay()
})
after(async () => {
  await display?.stop()
})

const appReady =
  'return document.readyState === "complete" && !!document.querySelector(".view-button[data-view=\\"mes-chiffres\\"]")'
const heading = 'return document.querySelector(".user-data-view [data-testid=dataset-panel] h2")?.innerText ?? null'

async function openMyDigits(app) {
  await app.waitFor(appReady, { timeoutMs: 20000 })
  await app.execute('document.querySelector(".view-button[data-view=\\"mes-chiffres\\"]").click()')
  await app.waitFor('return !!document.querySelector(".user-data-view [data-testid=drawing-pad]")')
}

// An upright stroke from (0.5, 0.15) to (0.5, 0.85) of the pad's side.
const STROKE = Array.from({ length: 21 }, (_, i) => [0.5, 0.15 + 0.035 * i])
const padRect = `const r = document.querySelector('.user-data-view [data-testid=drawing-pad]').getBoundingClientRect();
  return [r.left, r.top, r.width, r.height];`

function hasXdotool() {
  try {
    execFileSync('xdotool', ['--version'], { stdio: 'ignore' })
    return true
  } catch {
    return false
  }
}

// Real X pointer events on the window (the web view fills it: no decorations under Xvfb).
async function drawWithXdotool(app, display) {
  const [left, top, width, height] = await app.execute(padRect)
  const env = { ...process.env, DISPLAY: display.display }
  const windowId = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', 'Quorvane'], { env })
    .toString()
    .trim()
    .split('\n')[0]
  const xdo = (...args) => execFileSync('xdotool', args, { env })
  const at = ([fx, fy]) => [String(Math.round(left + fx * width)), String(Math.round(top + fy * height))]
  xdo('mousemove', '--window', windowId, ...at(STROKE[0]))
  xdo('mousedown', '1')
  for (const point of STROKE.slice(1)) xdo('mousemove', '--window', windowId, ...at(point))
  xdo('mouseup', '1')
}

// Without xdotool: the same stroke as pointer events dispatched on the pad in the page.
const dispatchStroke = `
  const pad = document.querySelector('.user-data-view [data-testid=drawing-pad]');
  const rect = pad.getBoundingClientRect();
  const send = (type, [fx, fy]) => pad.dispatchEvent(new PointerEvent(type, {
    clientX: rect.left + fx * rect.width, clientY: rect.top + fy * rect.height,
    pointerId: 1, pointerType: 'mouse', pressure: type === 'pointerup' ? 0 : 0.5, buttons: 1, bubbles: true,
  }));
  const stroke = arguments[0];
  send('pointerdown', stroke[0]);
  for (const point of stroke.slice(1)) send('pointermove', point);
  send('pointerup', stroke[stroke.length - 1]);`
const pressEnter = `
  document.querySelector('.user-data-view [data-testid=drawing-pad]')
    .dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));`

async function addDrawing(app, expectedMessage) {
  if (hasXdotool()) await drawWithXdotool(app, display)
  else await app.execute(dispatchStroke, [STROKE])
  // The preprocessing runs 40 ms after the last stroke; the add button waits for it.
  await app.waitFor('return document.querySelector(".user-data-view [data-testid=add-drawing]")?.disabled === false')
  await app.execute(pressEnter)
  await app.waitFor(
    'return document.querySelector(".user-data-view [data-testid=add-message]")?.innerText === arguments[0]',
    { args: [expectedMessage] },
  )
}

test('drawings survive closing and reopening the application', async (t) => {
  // A folder of the test's own: the harness removes only the folders it made itself.
  const folder = await makeTempFolder()
  t.after(() => fs.rm(folder, { recursive: true, force: true }))
  const file = path.join(folder, 'Quorvane-donnees', 'user-digits.json')

  if (!hasXdotool()) t.diagnostic('xdotool missing: the strokes are dispatched in the page instead of through X')
  const first = await launchApp({ display, folder })
  try {
    await openMyDigits(first)
    assert.equal(await first.execute(heading), 'Votre dataset : 0 dessin')
    await addDrawing(first, '« 0 » ajouté.')
    await addDrawing(first, '« 1 » ajouté.')
    assert.equal(await first.execute(heading), 'Votre dataset : 2 dessins')

    const stored = JSON.parse(await fs.readFile(file, 'utf8'))
    assert.deepEqual(
      stored.map((d) => d.label),
      [0, 1],
    )
    for (const digit of stored) {
      assert.equal(digit.pixels.length, 784)
      assert.ok(Math.max(...digit.pixels) > 200, 'the stroke is stored as ink')
      assert.ok(!Number.isNaN(Date.parse(digit.createdAt)))
    }
  } finally {
    await first.close()
  }

  const second = await launchApp({ display, folder })
  try {
    await openMyDigits(second)
    await second.waitFor(`${heading.replace('return ', 'return (')}) === "Votre dataset : 2 dessins"`, {
      timeoutMs: 10000,
    })
    const groups =
      await second.execute(`return [...document.querySelectorAll('.user-data-view [data-testid=drawings-panel] .group')]
      .map((g) => g.dataset.label + ':' + g.querySelectorAll('.thumb').length)`)
    assert.deepEqual(groups, ['0:1', '1:1'])
    await second.screenshot(path.join(artefactDir, 'user-digits-reopened.png'))
  } finally {
    await second.close()
  }
})
