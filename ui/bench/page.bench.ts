// What the page costs its main thread during a fast run on full-size data (Fashion-MNIST, 60 000
// training images), and what loading that data costs it, measured through Chromium's trace.
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname } from 'node:path'
import { fileURLToPath, URL } from 'node:url'
import type { CDPSession, Page } from 'playwright-core'
import { describe, it } from 'vitest'
import { startE2E, waitForMnistLoaded } from '../e2e/harness'
import { mainThreadTasks, startTrace } from './pageTrace'
import { busiestMainThreadMs, rendererMainThreadNs } from './threadTime'

const FASHION_DIR = process.env.QUORVANE_BENCH_MNIST_DIR ?? '/usr/share/datasets/fashion-mnist'
const OUTPUT = fileURLToPath(new URL('../../build/bench/ui-page.txt', import.meta.url))
const BUILT_PAGE = fileURLToPath(new URL('../../build/ui', import.meta.url))
const TRACED_MS = 6000
// A run's first ten seconds or so cost the page more per snapshot (about 1.3 times as much in the
// traces compared): the page's code is still being compiled, and the same layouts take about
// 1.5 times as long. Both are measured: the run's start on its own, then both window sizes once
// the run has settled, which is what a learner watches for minutes.
const START_MS = 3000
// How long the trace of loading goes on once the page reports the data loaded.
const LOAD_SETTLE_MS = 1000
const WARM_UP_MS = 15000
const SIZES = [
  { width: 1440, height: 900 },
  { width: 1100, height: 700 },
]

const lines: string[] = []
const print = (name: string, value: number, unit: string) => lines.push(`${name}: ${value.toFixed(1)} ${unit}`)

/** Clicks a reading button every 400 ms; each time from the input to the end of the next frame. */
async function clickToPaint(page: Page, count: number): Promise<number[]> {
  const times: number[] = []
  for (let i = 0; i < count; i++) {
    const reading = i % 2 ? 'weights' : 'delta'
    await page.evaluate((r) => {
      const w = window as unknown as { __clickPaint: number | null }
      w.__clickPaint = null
      document
        .querySelector(`[data-reading="${r}"]`)!
        .addEventListener(
          'click',
          (event) =>
            requestAnimationFrame(() => setTimeout(() => (w.__clickPaint = performance.now() - event.timeStamp), 0)),
          { once: true },
        )
    }, reading)
    await page.click(`[data-reading="${reading}"]`)
    // Compared with null: a paint in the same millisecond as the click measures 0, not "not yet".
    await page.waitForFunction(() => (window as unknown as { __clickPaint: number | null }).__clickPaint !== null)
    times.push(await page.evaluate(() => (window as unknown as { __clickPaint: number }).__clickPaint))
    await page.waitForTimeout(400)
  }
  return times.sort((a, b) => a - b)
}

/** Counts the engine's snapshots as they reach the page; installed before the page's code runs. */
function countSnapshots() {
  const counter = { snapshots: 0 }
  ;(window as unknown as { __snapshots: typeof counter }).__snapshots = counter
  const onmessage = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage')!
  Object.defineProperty(Worker.prototype, 'onmessage', {
    ...onmessage,
    set(this: Worker, handler: ((event: MessageEvent) => void) | null) {
      const counted = handler
        ? (event: MessageEvent) => {
            if ((event.data as { type?: string })?.type === 'snapshot') counter.snapshots++
            return handler.call(this, event)
          }
        : null
      onmessage.set!.call(this, counted)
    },
  })
}

const snapshotCount = (page: Page) =>
  page.evaluate(() => (window as unknown as { __snapshots: { snapshots: number } }).__snapshots.snapshots)

/** The trace of TRACED_MS of the run, the snapshots that reached the page meanwhile, and their cost. */
async function traceFastRun(page: Page, cdp: CDPSession) {
  const stop = await startTrace(cdp)
  const before = await snapshotCount(page)
  await page.waitForTimeout(TRACED_MS)
  const snapshots = (await snapshotCount(page)) - before
  const events = await stop()
  const busy = mainThreadTasks(events).reduce((sum, t) => sum + t.ms, 0)
  return { events, snapshots, perSnapshot: busy / Math.max(snapshots, 1) }
}

/**
 * The main thread's CPU time per snapshot over TRACED_MS of the run, read from the OS with no
 * trace recording, which adds work to the very thread it measures (up to about 2 ms per snapshot
 * here). It also counts the thread's work outside tasks, so it is not always the lower figure.
 */
async function untracedFastRun(page: Page): Promise<number> {
  const before = await snapshotCount(page)
  const threadsBefore = rendererMainThreadNs()
  await page.waitForTimeout(TRACED_MS)
  const busy = busiestMainThreadMs(threadsBefore, rendererMainThreadNs())
  return busy / Math.max((await snapshotCount(page)) - before, 1)
}

/** Creates the standard network and starts a fast run long enough for every measurement. */
async function startFastRun(page: Page): Promise<number> {
  await page.click('[data-view="entrainement"]')
  // Enough epochs that the run outlasts both measurements: ten epochs now take about six seconds.
  await page.fill('[data-testid="train-form"] input[name="epochs"]', '200')
  await page.getByRole('button', { name: 'Créer ce réseau' }).click()
  await page.click('[data-testid="run-button"]')
  return Date.now()
}

/** Loading, then a fast run at both sizes; every figure's name ends with `suffix`. */
async function measurePage(builtPage: string | undefined, suffix: string) {
  const named = (name: string) => name + suffix
  const e2e = await startE2E({ mnistDir: FASHION_DIR, viewport: SIZES[0], builtPage })
  try {
    const page = e2e.page
    // The machine is shared: the first load compiles the whole interface on the fly.
    page.setDefaultTimeout(180_000)
    const cdp = await page.context().newCDPSession(page)
    await page.addInitScript(countSnapshots)
    const stop = await startTrace(cdp)
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page, 180_000)
    // What the data's arrival sets off after the mark (parts of the data view built a frame
    // later) belongs to loading too.
    await page.waitForTimeout(LOAD_SETTLE_MS)
    const load = mainThreadTasks(await stop())
    print(named('ui_mnist_load_longest_task_ms'), Math.max(...load.map((t) => t.ms)), 'ms')

    const runStarted = await startFastRun(page)
    await page.waitForTimeout(START_MS)
    const start = await traceFastRun(page, cdp)
    print(
      named(`ui_main_thread_ms_per_snapshot_run_start_${SIZES[0].width}x${SIZES[0].height}`),
      start.perSnapshot,
      'ms',
    )
    await page.waitForTimeout(Math.max(0, WARM_UP_MS - (Date.now() - runStarted)))
    const worst = { perSnapshot: 0, longest: 0, p90: 0 }
    for (const size of SIZES) {
      await page.setViewportSize(size)
      await page.waitForTimeout(1500)
      const { events, snapshots, perSnapshot } = await traceFastRun(page, cdp)
      // QUORVANE_BENCH_TRACE=/tmp/x keeps each trace (/tmp/x-1440.json, /tmp/x-1440_dev.json).
      const keep = process.env.QUORVANE_BENCH_TRACE
      if (keep) writeFileSync(`${keep}-${size.width}${suffix}.json`, JSON.stringify(events))
      const longest = Math.max(...mainThreadTasks(events).map((t) => t.ms))
      const clicks = await clickToPaint(page, 10)
      const p90 = clicks[Math.ceil(clicks.length * 0.9) - 1]
      const tag = `${size.width}x${size.height}`
      print(named(`ui_main_thread_ms_per_snapshot_${tag}`), perSnapshot, 'ms')
      print(named(`ui_main_thread_cpu_ms_per_snapshot_untraced_${tag}`), await untracedFastRun(page), 'ms')
      print(named(`ui_snapshots_per_s_${tag}`), (snapshots * 1000) / TRACED_MS, '/s')
      print(named(`ui_longest_task_ms_${tag}`), longest, 'ms')
      print(named(`ui_click_to_paint_p90_ms_${tag}`), p90, 'ms')
      worst.perSnapshot = Math.max(worst.perSnapshot, perSnapshot)
      worst.longest = Math.max(worst.longest, longest)
      worst.p90 = Math.max(worst.p90, p90)
    }
    print(named('ui_main_thread_ms_per_snapshot'), worst.perSnapshot, 'ms')
    print(named('ui_longest_task_ms'), worst.longest, 'ms')
    print(named('ui_click_to_paint_p90_ms'), worst.p90, 'ms')
  } finally {
    await e2e.close()
  }
}

/** A run's start in a fresh page, untraced: the traced start above pays for its trace. */
async function measureRunStartUntraced(builtPage: string) {
  const e2e = await startE2E({ mnistDir: FASHION_DIR, viewport: SIZES[0], builtPage })
  try {
    const page = e2e.page
    page.setDefaultTimeout(180_000)
    await page.addInitScript(countSnapshots)
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page, 180_000)
    await startFastRun(page)
    await page.waitForTimeout(START_MS)
    const tag = `${SIZES[0].width}x${SIZES[0].height}`
    print(`ui_main_thread_cpu_ms_per_snapshot_run_start_untraced_${tag}`, await untracedFastRun(page), 'ms')
  } finally {
    await e2e.close()
  }
}

describe('page cost on full-size data', () => {
  it('measures loading and a fast run at two window sizes, built page then dev server', async () => {
    try {
      // The built page is what the learner's window runs; the dev server's page adds Vue's
      // development checks and is kept for comparison (`_dev`).
      await measurePage(BUILT_PAGE, '')
      await measureRunStartUntraced(BUILT_PAGE)
      await measurePage(undefined, '_dev')
    } finally {
      mkdirSync(dirname(OUTPUT), { recursive: true })
      writeFileSync(OUTPUT, lines.join('\n') + '\n')
    }
  })
})
