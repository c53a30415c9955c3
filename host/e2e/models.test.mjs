// The models panel in the real window: the host's command bridge, the engine worker in the
// web view, and model files really in the data folder's "models" folder.
//
// The window cannot get MNIST here (no mirror is reachable), so the interface's start-up has no
// dataset and its training view stays empty. The test therefore opens a test page of the same
// build that shows the models panel and the history view alone (ui/e2e/host-pages), and makes
// its first model with the engine's Node entry from the development digits. It builds that
// page and a host embedding it into build/models-e2e/ first (the engine's WebAssembly outputs
// and the development digits must exist: make engine-wasm dev-data).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs/promises'
import { createRequire } from 'node:module'
import path from 'node:path'
import zlib from 'node:zlib'
import { launchApp, makeTempFolder, repoRoot, startDisplay } from './harness.mjs'

const buildDir = path.join(repoRoot, 'build/models-e2e')
const binary = path.join(buildDir, 'host/quorvane')
const shots = path.join(buildDir, 'shots')
const PAGE = 'quorvane://localhost/e2e/host-pages/models-panel.html'

function buildTestHost() {
  const run = (command, args, cwd = repoRoot) =>
    execFileSync(command, args, {
      cwd,
      stdio: ['ignore', 'ignore', 'inherit'],
    })
  run(
    'npx',
    ['vite', 'build', '--config', 'e2e/host-pages/vite.config.ts', '--logLevel', 'error'],
    path.join(repoRoot, 'ui'),
  )
  // Configured afresh every time: the embedded file list is read when configuring.
  run('cmake', [
    '-S',
    'host',
    '-B',
    path.join(buildDir, 'host'),
    '-DCMAKE_BUILD_TYPE=Release',
    `-DQUORVANE_UI_DIST=${path.join(buildDir, 'ui')}`,
  ])
  run('cmake', ['--build', path.join(buildDir, 'host'), '-j', '2', '--target', 'quorvane'])
}

// ---- The development digits and a model trained on them by the engine's Node entry ----

async function readIdx(file) {
  const bytes = zlib.gunzipSync(await fs.readFile(path.join(repoRoot, 'build/dev-mnist', file)))
  const dims = bytes[3]
  return bytes.subarray(4 + 4 * dims)
}

async function devDigits(count, prefix) {
  const images = await readIdx(`${prefix}-images-idx3-ubyte.gz`)
  const labels = await readIdx(`${prefix}-labels-idx1-ubyte.gz`)
  // Plain Uint8Arrays: the engine does not take a Buffer for a byte array.
  return {
    images: new Uint8Array(images.subarray(0, count * 784)),
    labels: new Uint8Array(labels.subarray(0, count)),
  }
}

const dataset = (name, digits) => ({
  name,
  count: digits.labels.length,
  width: 28,
  height: 28,
  images: digits.images.slice(),
  labels: digits.labels.slice(),
})

/** A 784 → 16 → 10 network trained two epochs, exported with its checkpoints. */
async function trainedModelBytes(train, testSet) {
  const { createEngine } = createRequire(import.meta.url)(path.join(repoRoot, 'build/engine/engine-node.cjs'))
  const waiting = []
  const engine = await createEngine((message) => {
    for (const waiter of [...waiting]) waiter(message)
  })
  const next = (predicate) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the engine did not answer')), 60000)
      const waiter = (message) => {
        if (message.type === 'error') reject(new Error(message.message))
        if (!predicate(message)) return
        clearTimeout(timer)
        waiting.splice(waiting.indexOf(waiter), 1)
        resolve(message)
      }
      waiting.push(waiter)
    })
  try {
    const ready = next((m) => m.type === 'ready')
    engine.post(
      {
        type: 'datasets',
        train: dataset('MNIST entraînement', train),
        test: dataset('MNIST test', testSet),
      },
      [],
    )
    await ready
    const done = next((m) => m.type === 'snapshot' && m.snapshot.status === 'done')
    engine.post(
      {
        type: 'setup',
        setup: {
          name: 'Préparé',
          architecture: {
            inputSize: 784,
            hidden: [16],
            outputSize: 10,
            activation: 'relu',
          },
          config: {
            learningRate: 0.05,
            momentum: 0.9,
            weightDecay: 0,
            batchSize: 32,
            epochs: 2,
            seed: 7,
            logEvery: 5,
          },
          subset: {},
          validationSize: 200,
        },
      },
      [],
    )
    engine.post({ type: 'run', mode: 'fast', imagesPerSecond: 5 }, [])
    await done
    const exported = next((m) => m.type === 'exported')
    engine.post({ type: 'export', requestId: 1, name: 'Préparé', withCheckpoints: true }, [])
    return Buffer.from((await exported).bytes)
  } finally {
    engine.close()
  }
}

// ---- Driving the page ----

/** Clicks the button of the entry named `name` (or of the panel when name is null) whose text is `label`. */
function clickButton(app, label, name = null) {
  return app.execute(
    `const [label, name] = arguments;
     const scope = name === null ? document.querySelector('[data-testid="models-panel"]')
       : [...document.querySelectorAll('li.entry')].find((li) => li.querySelector('.name-text').textContent === name);
     const button = scope && [...scope.querySelectorAll('button')].find((b) => b.textContent.trim() === label && !b.disabled);
     if (!button) return false;
     button.click();
     return true;`,
    [label, name],
  )
}

// innerText: the words of neighbouring blocks stay apart.
const panelText = (app, selector) =>
  app.execute(
    'const el = document.querySelector(arguments[0]); return el ? el.innerText.replace(/\\s+/g, " ").trim() : null',
    [selector],
  )
const entryNames = (app) =>
  app.execute('return [...document.querySelectorAll("li.entry .name-text")].map((b) => b.textContent)')

async function waitForText(app, selector, expected) {
  await app.waitFor(
    'const el = document.querySelector(arguments[0]); return !!el && el.innerText.replace(/\\s+/g, " ").trim() === arguments[1]',
    { args: [selector, expected], timeoutMs: 30000 },
  )
}

async function modelFiles(dataDir) {
  const names = await fs.readdir(path.join(dataDir, 'models')).catch(() => [])
  return names.filter((n) => n.endsWith('.qvmodel')).sort()
}

/** Opens the test page; the driver fails calls made while the previous page unloads, so retry. */
async function openPage(app) {
  await app.execute('location.href = arguments[0]', [PAGE])
  const deadline = performance.now() + 20000
  for (;;) {
    const ready = await app
      .execute(
        'return location.href === arguments[0] && document.readyState === "complete" && !!window.__modelsPage && !!document.querySelector("[data-testid=models-panel]")',
        [PAGE],
      )
      .catch(() => false)
    if (ready) return
    if (performance.now() > deadline) throw new Error('the test page did not open')
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
}

let display
before(async () => {
  buildTestHost()
  display = await startDisplay()
})
after(async () => {
  await display?.stop()
})

test('save, list, load, delete, export and import models from the panel, with the files on the disk', async (t) => {
  const train = await devDigits(600, 'train')
  const testSet = await devDigits(200, 't10k')
  const prepared = await trainedModelBytes(train, testSet)

  // The data folder beside the executable, with one model already stored.
  const folder = await makeTempFolder()
  t.after(() => fs.rm(folder, { recursive: true, force: true }))
  const dataDir = path.join(folder, 'Quorvane-donnees')
  await fs.mkdir(path.join(dataDir, 'models'), { recursive: true })
  await fs.writeFile(path.join(dataDir, 'models', 'prepare-1.qvmodel'), prepared)

  // The dialogs of the exports and the import, answered without a window of their own: a save
  // goes to this folder under the name the dialog offers, an open takes the file named here.
  const exports = path.join(folder, 'exports')
  await fs.mkdir(exports)
  const carried = path.join(exports, 'Depuis la fenêtre.qvmodel')
  const app = await launchApp({
    display,
    folder,
    binary,
    args: [`--chosen-folder=${exports}`, `--chosen-file=${carried}`],
  })
  t.after(() => app.close())
  await openPage(app)
  assert.equal(await app.execute('return window.__modelsPage.backendKind()'), 'hote')

  await t.test('the panel lists the stored file with its size on disk', async () => {
    await app.waitFor('return document.querySelectorAll("li.entry").length === 1', { timeoutMs: 20000 })
    const info = await panelText(app, 'li.entry .info')
    const size = (await fs.stat(path.join(dataDir, 'models', 'prepare-1.qvmodel'))).size
    assert.match(
      info,
      new RegExp(`^Préparé \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d · 784 → 16 → 10 · ${Math.round(size / 1000)} Ko$`),
    )
    assert.match(await panelText(app, 'li.entry .accuracy b'), /^\d+,\d\d %$/)
  })

  await t.test('loading it makes it the engine’s network and replays its stored history', async () => {
    assert.equal(await clickButton(app, 'Charger', 'Préparé'), true)
    await waitForText(app, '[data-testid="models-success"]', '« Préparé » est maintenant le réseau du moteur.')
    assert.equal(await panelText(app, '[data-testid="active-badge"]'), 'Actif : Préparé')
    await waitForText(app, '[data-testid="epoch-b"]', '2')
    assert.match(
      await panelText(app, '[data-side="B"] h3'),
      /^Epoch 2 - après 2 epoch\(s\) : entraînement \d+,\d %(, validation \d+,\d %)?$/,
    )
    await app.waitFor('return document.querySelectorAll("[data-side=B] .map").length === 16', { timeoutMs: 20000 })
    await app.screenshot(path.join(shots, 'loaded.png'))
  })

  await t.test('saving writes a new file into the models folder', async () => {
    // What the start-up would do after reading MNIST: the engine needs the test images to score a save.
    await app.execute('window.__modelsPage.sendDatasets(...arguments)', [
      [...train.images],
      [...train.labels],
      [...testSet.images],
      [...testSet.labels],
    ])
    await app.execute(
      `const field = document.querySelector('input[name="modelName"]');
       field.value = '  Depuis la fenêtre ';
       field.dispatchEvent(new Event('input'));
       field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`,
    )
    await waitForText(app, '[data-testid="models-success"]', 'Modèle « Depuis la fenêtre » écrit sur le disque.')
    const files = await modelFiles(dataDir)
    assert.equal(files.length, 2)
    const saved = files.find((f) => f !== 'prepare-1.qvmodel')
    assert.ok((await fs.stat(path.join(dataDir, 'models', saved))).size > 16 * 785 * 4)
    assert.deepEqual((await entryNames(app)).sort(), ['Depuis la fenêtre', 'Préparé'])
    assert.equal(await panelText(app, '[data-testid="active-badge"]'), 'Actif : Depuis la fenêtre')
  })

  await t.test('deleting asks first, then removes the file from the disk', async () => {
    assert.equal(await clickButton(app, 'Supprimer', 'Préparé'), true)
    assert.equal(await clickButton(app, 'Non', 'Préparé'), true)
    assert.equal((await modelFiles(dataDir)).length, 2)
    assert.equal(await clickButton(app, 'Supprimer', 'Préparé'), true)
    assert.equal(await clickButton(app, 'Oui', 'Préparé'), true)
    await waitForText(app, '[data-testid="models-success"]', 'Modèle supprimé.')
    assert.deepEqual(await entryNames(app), ['Depuis la fenêtre'])
    assert.equal((await modelFiles(dataDir)).includes('prepare-1.qvmodel'), false)
    assert.equal((await modelFiles(dataDir)).length, 1)
    await app.screenshot(path.join(shots, 'after-delete.png'))
  })
  await t.test('exporting writes the stored file, unchanged, under the model’s name', async () => {
    const [stored] = await modelFiles(dataDir)
    assert.equal(await clickButton(app, 'Exporter…', 'Depuis la fenêtre'), true)
    await waitForText(app, '[data-testid="models-success"]', `Modèle « Depuis la fenêtre » exporté : ${carried}`)
    assert.deepEqual(await fs.readFile(carried), await fs.readFile(path.join(dataDir, 'models', stored)))
  })

  await t.test('importing that file lists it again under a new id, byte for byte', async () => {
    const [stored] = await modelFiles(dataDir)
    assert.equal(await clickButton(app, 'Importer un modèle…'), true)
    await waitForText(app, '[data-testid="models-success"]', 'Modèle « Depuis la fenêtre » importé.')
    assert.deepEqual(await entryNames(app), ['Depuis la fenêtre', 'Depuis la fenêtre'])
    const files = await modelFiles(dataDir)
    assert.equal(files.length, 2)
    const imported = files.find((f) => f !== stored)
    assert.deepEqual(await fs.readFile(path.join(dataDir, 'models', imported)), await fs.readFile(carried))
  })

  await t.test('exporting to ONNX writes the graph under the model’s name with .onnx', async () => {
    const onnx = path.join(exports, 'Depuis la fenêtre.onnx')
    assert.equal(await clickButton(app, 'Exporter en ONNX…', 'Depuis la fenêtre'), true)
    await waitForText(app, '[data-testid="models-success"]', `« Depuis la fenêtre » exporté en ONNX : ${onnx}`)
    const bytes = await fs.readFile(onnx)
    // The weights of 784 → 16 → 10 as float32, and the input's name in the graph.
    assert.ok(bytes.length > 12730 * 4)
    assert.ok(bytes.includes(Buffer.from('probabilities')))
    await app.screenshot(path.join(shots, 'after-exports.png'))
  })
})
