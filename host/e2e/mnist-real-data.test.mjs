// The real window on the real MNIST data set, as a learner without Internet would use it:
// an empty data folder, the four files imported from a folder, the full set loaded, the
// standard network trained one epoch in the training view, the model saved, the application started again and
// the model loaded back with the same test accuracy. The folder is named on the command line
// (--chosen-folder), since a WebDriver client cannot answer the system's chooser; a second
// test opens the real chooser and cancels it. The real files come from `make real-mnist`.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import fs from 'node:fs/promises'
import path from 'node:path'
import { promisify } from 'node:util'
import { artefactDir, launchApp, makeTempFolder, repoRoot, startDisplay } from './harness.mjs'

const realMnist = path.join(repoRoot, 'build/real-mnist/uncompressed')
const shots = path.join(artefactDir, 'mnist-real-data')
const run = promisify(execFile)

let display
before(async () => {
  await fs.access(path.join(realMnist, 'train-images-idx3-ubyte'))
  display = await startDisplay()
})
after(async () => {
  await display?.stop()
})

// innerText: the words of neighbouring blocks stay apart.
const textOf = (app, selector) =>
  app.execute(
    'const el = document.querySelector(arguments[0]); return el ? el.innerText.replace(/\\s+/g, " ").trim() : null',
    [selector],
  )

/** Clicks the first enabled button inside `scope` whose text starts with `label`. */
const clickButton = (app, label, scope = 'body') =>
  app.execute(
    `const [label, scope] = arguments;
     const button = [...document.querySelector(scope).querySelectorAll('button')]
       .find((b) => b.textContent.trim().startsWith(label) && !b.disabled);
     if (!button) return false;
     button.click();
     return true;`,
    [label, scope],
  )

const goTo = (app, view) => app.execute('document.querySelector(`[data-view="${arguments[0]}"]`).click()', [view])

/** "95,46 %" → 95.46 */
const percent = (text) => Number(text.replace(/[^\d,]/g, '').replace(',', '.'))

const mnistLoaded = (app, timeoutMs) =>
  app.waitFor('return document.documentElement.dataset.mnist === "loaded"', { timeoutMs })

test('import, load, train one epoch, save, restart and load back on the real data set', async (t) => {
  const folder = await makeTempFolder()
  t.after(() => fs.rm(folder, { recursive: true, force: true }))
  const mnistFolder = path.join(folder, 'Quorvane-donnees', 'mnist')

  let app = await launchApp({ display, folder, args: [`--chosen-folder=${realMnist}`] })
  t.after(() => app.close())
  let savedAccuracy = ''

  await t.test('the empty data folder offers the import, which brings in the four files', async () => {
    await app.waitFor('return !!document.querySelector("[data-testid=import-button]")', { timeoutMs: 30000 })
    assert.match(await textOf(app, '[data-key="train-images"]'), /absent$/)
    assert.equal(await clickButton(app, 'Importer des fichiers MNIST'), true)
    await mnistLoaded(app, 180000)
    const report = await app.execute(
      'return [...document.querySelectorAll("[data-testid=import-report] li")].map((li) => li.innerText.trim())',
    )
    assert.deepEqual(report, [
      `✓ train-images : importé depuis ${realMnist}/train-images-idx3-ubyte (non compressé)`,
      `✓ train-labels : importé depuis ${realMnist}/train-labels-idx1-ubyte (non compressé)`,
      `✓ test-images : importé depuis ${realMnist}/t10k-images-idx3-ubyte (non compressé)`,
      `✓ test-labels : importé depuis ${realMnist}/t10k-labels-idx1-ubyte (non compressé)`,
      'Les quatre fichiers sont en place.',
    ])
    assert.deepEqual((await fs.readdir(mnistFolder)).sort(), [
      't10k-images-idx3-ubyte',
      't10k-labels-idx1-ubyte',
      'train-images-idx3-ubyte',
      'train-labels-idx1-ubyte',
    ])
    assert.equal(await textOf(app, '[data-testid="train-count"]'), '60 000 images')
    assert.equal(await textOf(app, '[data-testid="test-count"]'), '10 000 images')
    await app.screenshot(path.join(shots, 'imported.png'))
  })

  await t.test('the standard network trained one epoch passes 95 % on the validation images', async () => {
    await goTo(app, 'entrainement')
    await app.waitFor('return !!document.querySelector("[data-testid=train-form] input[name=epochs]")')
    await app.execute(`const field = document.querySelector('[data-testid=train-form] input[name=epochs]');
      field.value = '1';
      field.dispatchEvent(new Event('input'));`)
    assert.equal(await clickButton(app, 'Créer ce réseau', '[data-testid=train-form]'), true)
    await app.waitFor('return document.querySelector("[data-testid=run-button]")?.textContent.includes("Lancer")', {
      timeoutMs: 30000,
    })
    assert.equal(await clickButton(app, 'Lancer', '[data-testid=train-controls]'), true)
    // One epoch of 55 000 images, then the validation of 5 000, watched live as a learner would.
    await app.waitFor('return /terminé/.test(document.querySelector("[data-testid=engine-status]").textContent)', {
      timeoutMs: 300000,
    })
    // The view draws the engine's last state at its next display frame.
    const validation = await app.waitFor(
      `const value = document.querySelector('[data-figure="Validation"] .value')?.textContent;
       return /%/.test(value) && value`,
      { timeoutMs: 10000 },
    )
    assert.ok(percent(validation) > 95, `validation ${validation}`)
    await app.screenshot(path.join(shots, 'trained.png'))
  })

  await t.test('saving writes the model with its test accuracy', async () => {
    assert.equal(await clickButton(app, 'Sauvegarder', '[data-testid=curves]'), true)
    await app.waitFor('return /sauvegardé/.test(document.querySelector("[data-testid=save-message]")?.textContent)', {
      timeoutMs: 60000,
    })
    assert.match(await textOf(app, '[data-testid="save-message"]'), /^Modèle « Entraînement standard » sauvegardé/)
    const models = await fs.readdir(path.join(folder, 'Quorvane-donnees', 'models'))
    assert.equal(models.filter((name) => name.endsWith('.qvmodel')).length, 1)
    // The models panel, with each model's test accuracy, is in the experience view.
    await goTo(app, 'experience')
    await app.waitFor('return document.querySelectorAll("li.entry").length === 1', { timeoutMs: 30000 })
    savedAccuracy = await textOf(app, 'li.entry .accuracy b')
    assert.match(savedAccuracy, /^\d\d,\d\d %$/)
  })

  await t.test('after a restart the model loads back and scores the same on the test images', async () => {
    await app.close()
    app = await launchApp({ display, folder })
    // Start-up finds the four files intact and loads them by itself.
    await mnistLoaded(app, 180000)
    await goTo(app, 'experience')
    await app.waitFor('return document.querySelectorAll("li.entry").length === 1', { timeoutMs: 30000 })
    assert.equal(await textOf(app, 'li.entry .accuracy b'), savedAccuracy)
    assert.equal(await clickButton(app, 'Charger', 'li.entry'), true)
    await app.waitFor('return !!document.querySelector("[data-testid=active-badge]")', { timeoutMs: 30000 })

    await goTo(app, 'inspection')
    await app.waitFor('return !!document.querySelector("[data-testid=evaluate-button]:not([disabled])")', {
      timeoutMs: 30000,
    })
    await app.execute('document.querySelector("[data-testid=evaluate-button]").click()')
    await app.waitFor('return !!document.querySelector("[data-testid=accuracy]")', { timeoutMs: 60000 })
    assert.equal(await textOf(app, '[data-testid="accuracy"] b'), savedAccuracy)
    await app.screenshot(path.join(shots, 'reloaded.png'))
  })

  await t.test('the history shows each digit’s progress and compares the network with the saved model', async () => {
    await goTo(app, 'historique')
    await app.waitFor('return !!document.querySelector("[data-testid=digit-matrix-heading]")', { timeoutMs: 60000 })
    await app.waitFor('return !document.querySelector("[data-testid=digit-progress-filling]")', { timeoutMs: 60000 })
    // A loaded network brings no validation images the engine knows of: scored on the test set.
    assert.match(await textOf(app, '[data-testid="digit-progress-set"]'), /sur les 10 000 images de test/)
    await app.execute(`const select = document.querySelector('select[name=compareWith]');
      const option = [...select.options].find((o) => o.textContent.includes('Entraînement standard'));
      select.value = option.value;
      select.dispatchEvent(new Event('change'));`)
    await app.waitFor('return !!document.querySelector("[data-testid=comparison] [data-matrix=difference]")', {
      timeoutMs: 60000,
    })
    assert.equal(await textOf(app, '[data-testid="compared-badge"]'), 'Comparé à « Entraînement standard »')
    // The same network on both sides: no cell of the difference matrix differs.
    const differing = await app.execute(
      'return [...document.querySelectorAll("[data-testid=comparison] [data-matrix=difference] td")].filter((td) => td.textContent.trim() !== "").length',
    )
    assert.equal(differing, 0)
    await app.screenshot(path.join(shots, 'history-compared.png'))
  })
})

test('the import button opens the system’s folder chooser, and cancelling it changes nothing', async (t) => {
  const app = await launchApp({ display })
  t.after(() => app.close())
  await app.waitFor('return !!document.querySelector("[data-testid=import-button]")', { timeoutMs: 30000 })
  assert.equal(await clickButton(app, 'Importer des fichiers MNIST'), true)

  // The chooser is a window of its own, outside the web view: found and answered through X.
  const env = { ...process.env, DISPLAY: display.display }
  const { stdout } = await run('xdotool', ['search', '--sync', '--name', '^Importer des fichiers MNIST$'], {
    env,
    timeout: 20000,
  })
  const dialog = stdout.trim().split('\n')[0]
  assert.match(dialog, /^\d+$/)
  assert.equal(await textOf(app, '[data-testid="import-button"]'), 'Import…')
  // Keys sent to a window are ignored by GTK as synthetic: focus it, then type as the keyboard.
  await run('xdotool', ['windowfocus', '--sync', dialog], { env })
  await run('xdotool', ['key', 'Escape'], { env })

  await app.waitFor(
    'return document.querySelector("[data-testid=import-button]")?.textContent.trim() === "Importer des fichiers MNIST…"',
    {
      timeoutMs: 20000,
    },
  )
  assert.equal(await app.execute('return document.querySelector("[data-testid=import-report]")'), null)
  assert.equal(await app.execute('return document.querySelector("[role=alert]")'), null)
  await fs.access(path.join(app.folder, 'Quorvane-donnees', 'mnist')).then(
    () => assert.fail('cancelling must create nothing'),
    () => {},
  )
})
