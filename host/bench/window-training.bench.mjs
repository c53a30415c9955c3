// Training speed of the real window while the learner watches: the standard network in fast
// mode on the real MNIST files, first with the data view shown (training unseen), then with the
// training view shown, in one run of one application. Prints `name: value unit` lines.
//
//   node host/bench/window-training.bench.mjs <folder of the four original MNIST .gz files>
//
// QUORVANE_BENCH_SECONDS sets each run's length (10 s); QUORVANE_BENCH_ENV adds variables to the
// application's environment as JSON, to compare WebKit's settings ('{"WEBKIT_DISABLE_COMPOSITING_MODE":"1"}').
//
// The engine's counters are read from the training view's key figures before and after each run
// (engine_window_train_img_per_s: the data-view run's images over the engine's computing time,
// the worker's own pace, to set beside Node's engine_wasm figures); the page's own cost from
// the performance measures it leaves for each snapshot it renders.
import fs from 'node:fs/promises'
import path from 'node:path'
import { launchApp, makeTempFolder, startDisplay } from '../e2e/harness.mjs'

const MNIST_FILES = [
  'train-images-idx3-ubyte.gz',
  'train-labels-idx1-ubyte.gz',
  't10k-images-idx3-ubyte.gz',
  't10k-labels-idx1-ubyte.gz',
]
if (!process.argv[2]) {
  console.error('Usage : node host/bench/window-training.bench.mjs <dossier des quatre fichiers MNIST .gz>')
  process.exit(2)
}
const mnistDir = path.resolve(process.argv[2])
const SECONDS = Number(process.env.QUORVANE_BENCH_SECONDS ?? 10)
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const display = await startDisplay()
const folder = await makeTempFolder('quorvane-bench-')
await fs.mkdir(path.join(folder, 'Quorvane-donnees/mnist'), { recursive: true })
for (const name of MNIST_FILES)
  await fs.copyFile(path.join(mnistDir, name), path.join(folder, 'Quorvane-donnees/mnist', name))
const app = await launchApp({ display, folder, env: JSON.parse(process.env.QUORVANE_BENCH_ENV ?? '{}') })

const diagramDraws = () =>
  app.execute(`return Number(document.querySelector('[data-testid="network-diagram"]')?.dataset.draws ?? 0)`)

/**
 * Shows the training view, waits until it shows a paused engine, and reads two of its key
 * figures: the images seen (exact) and the engine's computing time ("12,3 s", "1 min 05 s").
 */
async function pausedCounters() {
  await app.click('[data-view="entrainement"]')
  await app.waitFor(
    `return /Reprendre|Lancer/.test(document.querySelector('[data-testid="run-button"]')?.textContent)`,
    {
      timeoutMs: 20000,
    },
  )
  await sleep(300)
  return app.execute(`const figure = (label) =>
      document.querySelector('[data-testid="key-figures"] [data-figure="' + label + '"] .value').textContent;
    const time = figure('Temps de calcul').replace(',', '.');
    const minutes = /(\\d+) min (\\d+) s/.exec(time);
    return {
      samplesSeen: Number(figure('Images vues').replace(/\\D/g, '')),
      elapsedMs: 1000 * (minutes ? 60 * Number(minutes[1]) + Number(minutes[2]) : parseFloat(time)),
    }`)
}

const pressSpace = () => app.execute(`window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' }))`)

/** Runs the engine for SECONDS with `view` shown; images per second and the engine's share of wall time. */
async function fastRun(view) {
  const before = await pausedCounters()
  if (view !== 'entrainement') await app.click(`[data-view="${view}"]`)
  const drawsBefore = await diagramDraws()
  const started = performance.now()
  await pressSpace()
  await sleep(SECONDS * 1000)
  const duringRun = view === 'entrainement' ? await renderCosts() : null
  const drawsAfter = await diagramDraws()
  await pressSpace()
  const wallMs = performance.now() - started
  const after = await pausedCounters()
  return {
    imagesPerSecond: ((after.samplesSeen - before.samplesSeen) * 1000) / wallMs,
    // The engine's own pace in the window's JavaScript engine: images over its computing time.
    engineImagesPerSecond: ((after.samplesSeen - before.samplesSeen) * 1000) / (after.elapsedMs - before.elapsedMs),
    computeShare: (after.elapsedMs - before.elapsedMs) / wallMs,
    drawsPerSecond: ((drawsAfter - drawsBefore) * 1000) / wallMs,
    ...duringRun,
  }
}

/** The page's own time on each snapshot rendered in the last SECONDS (its script, as it sees it). */
async function renderCosts() {
  return app.execute(
    `const all = performance.getEntriesByName('quorvane-snapshot');
     const recent = all.filter((m) => m.startTime > performance.now() - arguments[0] * 1000 && m.detail.status === 'running');
     const total = recent.reduce((sum, m) => sum + m.duration, 0);
     return { snapshotsPerSecond: recent.length / arguments[0], renderMs: recent.length ? total / recent.length : 0,
              longestRenderMs: Math.max(0, ...recent.map((m) => m.duration)) }`,
    [SECONDS - 1],
  )
}

/** Clicks a reading button through the driver while training; time from the input to the next frame. */
async function clickTimes(count) {
  await app.click('[data-view="entrainement"]')
  await pressSpace()
  await sleep(1000)
  const times = []
  for (let i = 0; i < count; i++) {
    // Centred first: at the window's top the sticky controls lie over the reading buttons, and
    // the driver's click would land on them.
    await app.execute(`window.__clickFrame = null;
      const button = document.querySelector('[data-reading="${i % 2 ? 'weights' : 'delta'}"]');
      button.scrollIntoView({ block: 'center' });
      button.addEventListener('click', (event) => {
        requestAnimationFrame(() => (window.__clickFrame = performance.now() - event.timeStamp))
      }, { once: true })`)
    await app.click(`[data-reading="${i % 2 ? 'weights' : 'delta'}"]`)
    // Wrapped: a frame in the same millisecond as the click measures 0, which the wait would
    // take for "not yet".
    const measured = await app.waitFor('return window.__clickFrame === null ? null : { ms: window.__clickFrame }', {
      timeoutMs: 60000,
    })
    times.push(measured.ms)
    await sleep(300)
  }
  await pressSpace()
  times.sort((a, b) => a - b)
  return times
}

try {
  await app.waitFor('return document.documentElement.dataset.mnist === "loaded"', { timeoutMs: 180000 })
  await app.click('[data-view="entrainement"]')
  // Enough epochs that neither run reaches the end: at full speed ten epochs take about ten seconds.
  await app.execute(`const epochs = document.querySelector('[data-testid="train-form"] input[name="epochs"]');
    epochs.value = '200'; epochs.dispatchEvent(new Event('input', { bubbles: true }))`)
  await app.execute(`[...document.querySelectorAll('[data-testid="train-form"] button')]
    .find((b) => b.textContent.includes('Créer ce réseau')).click()`)
  await app.waitFor(`return document.querySelector('[data-testid="run-button"]')?.textContent.includes('Lancer')`)

  const unseen = await fastRun('donnees')
  const watched = await fastRun('entrainement')
  const round = (v) => Math.round(v)
  console.log(`engine_window_train_img_per_s: ${round(unseen.engineImagesPerSecond)} img/s`)
  console.log(`window_train_img_per_s_data_view: ${round(unseen.imagesPerSecond)} img/s`)
  console.log(`window_train_img_per_s_training_view: ${round(watched.imagesPerSecond)} img/s`)
  console.log(`window_compute_share_data_view: ${round(unseen.computeShare * 100)} %`)
  console.log(`window_compute_share_training_view: ${round(watched.computeShare * 100)} %`)
  console.log(`window_diagram_draws_per_s_training_view: ${watched.drawsPerSecond.toFixed(1)} /s`)
  // From the page's own measures, when its build leaves them.
  if (watched.snapshotsPerSecond > 0) {
    console.log(`window_snapshots_rendered_per_s_training_view: ${watched.snapshotsPerSecond.toFixed(1)} /s`)
    console.log(`window_page_script_ms_per_snapshot: ${watched.renderMs.toFixed(1)} ms`)
    console.log(`window_page_script_longest_ms: ${watched.longestRenderMs.toFixed(1)} ms`)
  }
  const clicks = await clickTimes(10)
  console.log(`window_click_to_frame_p90_ms: ${round(clicks[Math.ceil(clicks.length * 0.9) - 1])} ms`)
} finally {
  await app.close()
  await display.stop()
  await fs.rm(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 })
}
