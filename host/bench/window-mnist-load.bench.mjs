// How long the real window's page thread is held while it loads the real MNIST set: the window
// starts on an empty data folder, a probe in the page notes the longest gap between two turns
// of a zero-delay timer (the page's longest piece of uninterrupted work, plus the timer's 4 ms),
// then the four files are imported and loaded. Prints `name: value unit` lines.
//
//   node host/bench/window-mnist-load.bench.mjs <folder of the four uncompressed MNIST files>
//
// QUORVANE_BENCH_ROUNDS sets how many windows are started, one load each (3).
import path from 'node:path'
import { launchApp, makeTempFolder, startDisplay } from '../e2e/harness.mjs'

if (!process.argv[2]) {
  console.error('Usage : node host/bench/window-mnist-load.bench.mjs <dossier des quatre fichiers MNIST>')
  process.exit(2)
}
const mnistDir = path.resolve(process.argv[2])
const ROUNDS = Number(process.env.QUORVANE_BENCH_ROUNDS ?? 3)

const PROBE = `const probe = { longest: 0, last: performance.now(), running: true };
  window.__loadProbe = probe;
  const tick = () => {
    const now = performance.now();
    probe.longest = Math.max(probe.longest, now - probe.last);
    probe.last = now;
    if (probe.running) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);`

async function oneLoad(display) {
  const folder = await makeTempFolder('quorvane-bench-')
  const app = await launchApp({ display, folder, args: [`--chosen-folder=${mnistDir}`] })
  try {
    await app.waitFor('return !!document.querySelector("[data-testid=import-button]")', { timeoutMs: 60000 })
    await app.execute(PROBE)
    const started = performance.now()
    await app.execute('document.querySelector("[data-testid=import-button]").click()')
    await app.waitFor('return document.documentElement.dataset.mnist === "loaded"', { timeoutMs: 300000 })
    const loadMs = performance.now() - started
    // What the data's arrival sets off after the mark (parts of the data view built a frame
    // later) belongs to loading too; the probe's next turn is what notes the last gap.
    await new Promise((resolve) => setTimeout(resolve, 1000))
    const longest = await app.execute('window.__loadProbe.running = false; return window.__loadProbe.longest')
    return { longest, loadMs }
  } finally {
    await app.close()
  }
}

const display = await startDisplay()
const rounds = []
try {
  for (let i = 0; i < ROUNDS; i++) rounds.push(await oneLoad(display))
} finally {
  await display.stop()
}
const worst = (key) => Math.max(...rounds.map((r) => r[key]))
console.log(`window_mnist_load_longest_gap_ms: ${worst('longest').toFixed(1)} ms`)
console.log(`window_mnist_import_and_load_ms: ${worst('loadMs').toFixed(0)} ms`)
console.log(`window_mnist_load_rounds: ${rounds.map((r) => r.longest.toFixed(1)).join(' ')} ms`)
