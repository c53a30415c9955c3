// The training view against the real engine worker and the development MNIST set (8 000
// training images: 3 000 to train on once 5 000 are held out for validation). The tests share
// one page and run in order: each continues from the network the previous one left.
import { describe, expect, it } from 'vitest'
import type { Locator, Page } from 'playwright-core'
import { useE2E, waitForMnistLoaded } from './harness'
import { createNetwork } from './trainingHelpers'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })
const SHOTS = '../build/e2e-training'

/**
 * Counts the engine's snapshots and times the page's own work on them: the message handler
 * with the rendering it queues as microtasks (the store, the view, the components), and every
 * display-frame callback (the diagram's drawing). Installed before the page's code runs.
 */
function instrumentMainThread() {
  const probe = { snapshots: 0, handlerMs: 0, frameMs: 0 }
  ;(window as unknown as { __probe: typeof probe }).__probe = probe
  const onmessage = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage')!
  Object.defineProperty(Worker.prototype, 'onmessage', {
    ...onmessage,
    set(this: Worker, handler: ((event: MessageEvent) => void) | null) {
      const timed = handler
        ? (event: MessageEvent) => {
            if ((event.data as { type?: string })?.type !== 'snapshot') return handler.call(this, event)
            probe.snapshots++
            const start = performance.now()
            handler.call(this, event)
            // Queued after the renderer's own flush, so it runs once that flush is done.
            Promise.resolve().then(() => (probe.handlerMs += performance.now() - start))
          }
        : null
      onmessage.set!.call(this, timed)
    },
  })
  const requestFrame = window.requestAnimationFrame.bind(window)
  window.requestAnimationFrame = (callback: FrameRequestCallback) =>
    requestFrame((time) => {
      const start = performance.now()
      callback(time)
      // As for messages: counted once the rendering the callback queued has run.
      Promise.resolve().then(() => (probe.frameMs += performance.now() - start))
    })
}

const figure = (page: Page, label: string) =>
  page.locator(`[data-testid="key-figures"] [data-figure="${label}"] .value`).innerText()
/** The first number of a figure ("31 / 3 000" gives 31), digit groups included. */
const countOf = (text: string) => Number(text.split(' / ')[0].replace(/\D/g, ''))
const litSteps = (page: Page) =>
  page
    .locator('.loop-diagram li.lit')
    .evaluateAll((items) => items.map((li) => Number((li as HTMLElement).dataset.step)))
const sentence = (page: Page) => page.locator('[data-testid="loop-sentence"]').innerText()
/** Clicks the visible view's heading, so that keys reach the window and not a field. */
const focusPage = (page: Page) => page.locator('h1:visible').first().click()
const runButton = (page: Page) => page.locator('[data-testid="run-button"]')
const engineLine = (page: Page) => page.locator('[data-testid="engine-status"]').innerText()

/** Waits until the loop diagram lights exactly these steps (each phase step answers with a snapshot). */
async function waitForLit(page: Page, steps: number[]): Promise<void> {
  await page.waitForFunction(
    (want) =>
      JSON.stringify(
        [...document.querySelectorAll('.loop-diagram li.lit')].map((li) => Number((li as HTMLElement).dataset.step)),
      ) === JSON.stringify(want),
    steps,
    { timeout: 20_000 },
  )
}

/**
 * The colour of the diagram's backdrop at a point in CSS pixels, to find the phase band: it is
 * drawn at alpha 0.08 over the background, blue for forward and loss, violet for backward.
 */
/** The element's box once two looks a frame apart agree. */
async function stillBox(
  page: Page,
  element: Locator,
): Promise<{ x: number; y: number; width: number; height: number }> {
  let box = await element.boundingBox()
  for (let look = 0; look < 50; look++) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))))
    const again = await element.boundingBox()
    if (box && again && JSON.stringify(box) === JSON.stringify(again)) return box
    box = again
  }
  throw new Error('the element kept moving')
}

async function diagramPixel(page: Page, x: number, y: number): Promise<number[]> {
  return page.locator('[data-testid="network-diagram-backdrop"]').evaluate(
    (canvas, [px, py]) => {
      const el = canvas as HTMLCanvasElement & { readPixel(x: number, y: number, ratio: number): Promise<number[]> }
      return el.readPixel(px, py, window.devicePixelRatio || 1)
    },
    [x, y],
  )
}

/** x of column k of the standard network's diagram (three columns from xFirst to W − 150). */
async function columnX(page: Page, k: number): Promise<number> {
  const width = await page
    .locator('[data-testid="network-diagram"]')
    .evaluate((c) => (c as HTMLCanvasElement).clientWidth)
  const xFirst = 12 + 196 + 70
  return xFirst + ((width - 150 - xFirst) * k) / 2
}

/** Which column carries the band: its top strip, clear of links and captions, is not the background. */
async function bandColumns(page: Page): Promise<string[]> {
  const found: string[] = []
  for (const k of [0, 1, 2]) {
    const [r, g, b] = await diagramPixel(page, (await columnX(page, k)) - 35, 8)
    if (r === 11 && g === 16 && b === 32) continue
    found.push(`${k}:${b > 40 && r > 20 ? 'violet' : 'blue'}`)
  }
  return found
}

async function createFromForm(page: Page, fields: Record<string, string> = {}): Promise<void> {
  await createNetwork(page, fields)
  // A fresh network: nothing seen yet.
  await page.waitForFunction(() =>
    document.querySelector('[data-testid="run-button"]')?.textContent?.includes('Lancer'),
  )
}

describe('training view', () => {
  it('creates the standard network from the form, after refusing bad hidden sizes', async () => {
    const { page } = e2e
    await page.addInitScript(instrumentMainThread)
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await page.click('.view-button[data-view="entrainement"]')
    const form = page.locator('[data-testid="train-form"]')
    await expect(form.locator('[data-testid="parameter-count"]').innerText()).resolves.toBe('52\u202f650')

    await form.locator('[name="hidden"]').fill('64, 0')
    await form.getByRole('button', { name: 'Créer ce réseau' }).click()
    await expect(form.locator('[data-testid="form-error"]').innerText()).resolves.toBe(
      'Couches cachées : des entiers entre 1 et 512, séparés par des virgules (ex. 64, 32).',
    )
    await expect(page.locator('[data-testid="train-controls"]').count()).resolves.toBe(0)

    await form.locator('[name="hidden"]').fill('64,; 32')
    await expect(form.locator('[data-testid="architecture-line"]').innerText()).resolves.toContain(
      '784 → 64 → 32 → 10, soit 52\u202f650',
    )
    await createFromForm(page)
    await expect(page.locator('[data-testid="form-toggle"]').innerText()).resolves.toBe('Nouveau réseau…')
    await expect(figure(page, 'Epoch')).resolves.toBe('1 / 10')
    await expect(figure(page, 'Image de l’epoch')).resolves.toBe('0 / 3\u202f000')
    await expect(figure(page, 'Images vues')).resolves.toBe('0')
    await expect(litSteps(page)).resolves.toEqual([0])
    await page.screenshot({ path: `${SHOTS}/created-1440.png`, fullPage: true })
  })

  it('steps phase by phase with E: the loop lights and the phase band moves column by column', async () => {
    const { page } = e2e
    await focusPage(page)
    await expect(bandColumns(page)).resolves.toEqual([])
    const expected: [number[], string[]][] = [
      [[1, 2], ['0:blue']],
      [[2], ['1:blue']],
      [[2], ['2:blue']],
      [[3, 4, 5], ['2:blue']],
      [[6, 7], ['2:violet']],
      [[6, 7], ['1:violet']],
    ]
    for (const [lit, band] of expected) {
      // Every phase has its own sentence: a new one means the step's snapshot has arrived.
      const before = await sentence(page)
      await page.keyboard.press('e')
      await page.waitForFunction(
        (old) => document.querySelector('[data-testid="loop-sentence"]')?.textContent !== old,
        before,
      )
      await expect(litSteps(page)).resolves.toEqual(lit)
      // The diagram redraws on the next display frame after the snapshot.
      await page.waitForTimeout(100)
      await expect(bandColumns(page)).resolves.toEqual(band)
    }
    await expect(page.locator('[data-testid="loop-sentence"]').innerText()).resolves.toMatch(
      /^Le réseau a répondu \d \(.+ %\) pour un \d : loss = -ln\(.+\) = .+\. Prochaine étape : l’erreur remonte vers la couche 2/,
    )
    // The input image over the diagram shows the image in progress, pixel for pixel: its red
    // channel against the "Image en cours" map's at each cell's centre.
    const shown = await page.evaluate(() => {
      const image = document.querySelector('.network-diagram .input-image') as HTMLCanvasElement
      const cells = image.getContext('2d')!.getImageData(0, 0, 28, 28).data
      const map = document.querySelector('[data-testid="current-image"] canvas') as HTMLCanvasElement
      const mapData = map.getContext('2d')!.getImageData(0, 0, map.width, map.height).data
      const mapRed = (i: number) => {
        const x = Math.floor((((i % 28) + 0.5) / 28) * map.width)
        const y = Math.floor(((Math.floor(i / 28) + 0.5) / 28) * map.height)
        return mapData[(y * map.width + x) * 4]
      }
      const diagram = document.querySelector('[data-testid="network-diagram"]')!.getBoundingClientRect()
      const box = image.getBoundingClientRect()
      return {
        visible: !image.hidden && box.width > 100 && box.left > diagram.left && box.bottom < diagram.bottom,
        inked: Array.from({ length: 784 }, (_, i) => cells[i * 4] > 40).filter(Boolean).length,
        differing: Array.from({ length: 784 }, (_, i) => cells[i * 4] !== mapRed(i)).filter(Boolean).length,
      }
    })
    expect(shown.visible).toBe(true)
    expect(shown.inked).toBeGreaterThan(30)
    expect(shown.differing).toBe(0)
    await page.screenshot({ path: `${SHOTS}/backward-1440.png`, fullPage: true })
  })

  it('announces the picked weight’s update in the update phase and finds it applied by the engine', async () => {
    const { page } = e2e
    // Pick pixel (row 14, column 14) in the first map of the focused neuron (layer 1, neuron 1).
    const map = page.locator('[data-testid="focus-panel"] [data-map="weights"] canvas')
    // The last step's snapshot may still be arriving and move the panel: aim once it stands still.
    const box = await stillBox(page, map)
    await map.click({ position: { x: (14.5 / 28) * box.width, y: (14.5 / 28) * box.height } })
    const workings = page.locator('[data-testid="update-workings"]')
    await workings.waitFor({ state: 'visible' })
    await expect(workings.locator('h3').innerText()).resolves.toContain('Le poids n° 406 (pixel ligne 14, colonne 14')

    // "Image" completes the sample in progress, then runs whole samples: up to the 31st.
    await focusPage(page)
    while (countOf(await figure(page, 'Image de l’epoch')) < 31) {
      const before = await figure(page, 'Images vues')
      await page.keyboard.press('i')
      await page.waitForFunction(
        (seen) => document.querySelector('[data-figure="Images vues"] .value')?.textContent !== seen,
        before,
      )
    }
    // Then the 32nd sample phase by phase: select, three layers forward, loss, three backward.
    for (let i = 0; i < 8; i++) await page.keyboard.press('e')
    await waitForLit(page, [8])
    // The focus panel follows the snapshots only while on screen: clicking the title scrolled it away.
    await workings.scrollIntoViewIfNeeded()
    await expect
      .poll(() => workings.locator('p').innerText())
      .toBe('Le batch est complet : la prochaine étape applique exactement ce calcul.')
    const announced = await workings.locator('tr.result td').last().innerText()

    await page.keyboard.press('e')
    const check = page.locator('[data-testid="update-check"]')
    await check.waitFor({ state: 'visible' })
    const text = await check.innerText()
    const match = text.match(
      /^Mise à jour du batch 1 : w est passé de (\S+) à (\S+) dans le moteur ; le calcul ci-dessus annonçait (\S+)\.$/,
    )
    expect(match, text).not.toBeNull()
    expect(match![2]).toBe(announced)
    expect(match![3]).toBe(announced)
    console.log(`update check: ${text}`)
    await page.screenshot({ path: `${SHOTS}/update-check-1440.png`, fullPage: true })
  })

  it('runs fast with Space: figures and curves grow, one drawing per frame at most, Space pauses', async () => {
    const { page } = e2e
    // Enough epochs that the run is still going when Space pauses it.
    await createFromForm(page, { epochs: '200' })
    // The weight maps are fed only while on screen: look at them once before the run.
    const firstMap = () =>
      page
        .locator('[data-testid="weight-panel"] canvas')
        .first()
        .evaluate((c) => (c as HTMLCanvasElement).toDataURL())
    await page.locator('[data-testid="weight-panel"]').scrollIntoViewIfNeeded()
    await page.waitForTimeout(300)
    const mapBefore = await firstMap()
    await page.evaluate(() => window.scrollTo(0, 0))
    await focusPage(page)
    await page.keyboard.press('Space')
    await page.waitForFunction(() =>
      document.querySelector('[data-testid="run-button"]')?.textContent?.includes('Pause'),
    )
    // Measured inside the page in one call: while the engine trains flat out the page's thread
    // is shared with it on a busy machine, and every round trip from here would queue behind it.
    const run = await page.evaluate(async () => {
      type Probe = { snapshots: number; handlerMs: number; frameMs: number }
      const probe = (window as unknown as { __probe: Probe }).__probe
      const canvas = document.querySelector('[data-testid="network-diagram"]') as HTMLCanvasElement
      // At the start of each frame, before the view takes a newer snapshot: the image over the
      // diagram and the "Image en cours" map, both one pixel per cell, painted in the frame before.
      const image = document.querySelector('.network-diagram .input-image') as HTMLCanvasElement
      const map = document.querySelector('[data-testid="current-image"] canvas') as HTMLCanvasElement
      const red = (el: HTMLCanvasElement) =>
        Array.from(
          el
            .getContext('2d')!
            .getImageData(0, 0, 28, 28)
            .data.filter((_, i) => i % 4 === 0),
        )
      const sameImage = () => {
        const [a, b] = [red(image), red(map)]
        return a.every((v, i) => v === b[i])
      }
      let frames = 0
      let apart = 0
      let counting = true
      const tick = () => {
        frames++
        if (!sameImage()) apart++
        if (counting) requestAnimationFrame(tick)
      }
      const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms))
      await wait(1000)
      const take = () => ({ ...probe, draws: Number(canvas.dataset.draws), frames, at: performance.now() })
      requestAnimationFrame(tick)
      const start = take()
      await wait(4000)
      const end = take()
      counting = false
      return {
        seconds: (end.at - start.at) / 1000,
        snapshots: end.snapshots - start.snapshots,
        handlerMs: end.handlerMs - start.handlerMs,
        // Frame callbacks: the view's rendering and the diagram's drawing (the counter's own cost nothing).
        frameMs: end.frameMs - start.frameMs,
        draws: end.draws - start.draws,
        frames: end.frames - start.frames,
        mapWidth: map.width,
        apart,
      }
    })
    const per = (ms: number) => (ms / Math.max(run.snapshots, 1)).toFixed(2)
    console.log(
      `fast run over ${run.seconds.toFixed(1)} s: ${run.snapshots} snapshots handled, ${run.draws} diagram drawings, ` +
        `${run.frames} frames; main-thread script per snapshot: handler and rendering ${per(run.handlerMs)} ms, ` +
        `frame callbacks ${per(run.frameMs)} ms, together ${per(run.handlerMs + run.frameMs)} ms`,
    )
    expect(run.snapshots).toBeGreaterThan(3)
    expect(run.draws).toBeGreaterThan(0)
    expect(run.draws).toBeLessThanOrEqual(run.frames + 1)
    expect(run.draws).toBeLessThanOrEqual(run.snapshots + 1)
    // The diagram and the panel beside it showed the same image in every frame.
    expect(run.mapWidth).toBe(28)
    expect(run.apart).toBe(0)

    await page.keyboard.press('Space')
    await page.waitForFunction(
      () => document.querySelector('[data-testid="run-button"]')?.textContent?.includes('Reprendre'),
      undefined,
      {
        timeout: 60_000,
      },
    )
    expect(countOf(await figure(page, 'Images vues'))).toBeGreaterThan(3000)
    // An epoch has ended, so validation has a figure and the curves have points.
    await expect(figure(page, 'Validation')).resolves.toMatch(/ %$/)
    await page.screenshot({ path: `${SHOTS}/after-fast-run-1440.png`, fullPage: true })
    const paused = await figure(page, 'Images vues')
    await page.waitForTimeout(500)
    await expect(figure(page, 'Images vues')).resolves.toBe(paused)
    await expect(figure(page, 'Vitesse')).resolves.toBe('-')
    // Scrolled back into view, the maps catch up with the trained weights.
    await page.locator('[data-testid="weight-panel"]').scrollIntoViewIfNeeded()
    await page.waitForFunction(
      (before) => {
        // Out of sight the maps are empty boxes: the canvas comes back with the panel.
        const map = document.querySelector('[data-testid="weight-panel"] canvas') as HTMLCanvasElement | null
        return map !== null && map.toDataURL() !== before
      },
      mapBefore,
      { timeout: 30_000 },
    )
    await page.evaluate(() => window.scrollTo(0, 0))
  }, 300_000)

  it('draws the links of every reading, run after run of the painter', async () => {
    const { page } = e2e
    // Halfway between the first two columns, where the links of layer 2 cross; every 8 px down.
    const inkedPoints = async () => {
      const x = ((await columnX(page, 0)) + (await columnX(page, 1))) / 2
      let inked = 0
      for (let y = 30; y < 540; y += 8) {
        const [r, g, b] = await diagramPixel(page, x, y)
        if (r !== 11 || g !== 16 || b !== 32) inked++
      }
      return inked
    }
    // Each reading twice: the second painting reuses the buffers the painter handed back.
    for (const reading of ['weights', 'delta', 'weights', 'delta']) {
      await page.click(`[data-reading="${reading}"]`)
      await page.waitForTimeout(300)
      expect(await inkedPoints(), reading).toBeGreaterThan(5)
    }
  })

  it('reads 3 image(s)/s at a pace of 2.5 and trains slowly in paced mode', async () => {
    const { page } = e2e
    await page.click('[data-mode="paced"]')
    await page.locator('input[name="pace"]').evaluate((input) => {
      const el = input as HTMLInputElement
      el.value = '2.5'
      el.dispatchEvent(new Event('input', { bubbles: true }))
    })
    await expect(page.locator('[data-testid="pace-label"]').innerText()).resolves.toBe('3 image(s)/s')
    const before = countOf(await figure(page, 'Images vues'))
    const started = Date.now()
    await runButton(page).click()
    await page.waitForTimeout(2000)
    await runButton(page).click()
    await page.waitForFunction(() =>
      document.querySelector('[data-testid="run-button"]')?.textContent?.includes('Reprendre'),
    )
    // The engine ran for at most this long (clicks are slow on a busy machine).
    const seconds = (Date.now() - started) / 1000
    await page.click('[data-mode="fast"]')
    const gained = countOf(await figure(page, 'Images vues')) - before
    // 2.5 images per second, one at once when the run starts: far from a fast run's thousands.
    expect(gained).toBeGreaterThanOrEqual(3)
    expect(gained).toBeLessThanOrEqual(Math.ceil(2.5 * seconds) + 1)
  })

  it('types Space in a field without starting, and answers Space from another view', async () => {
    const { page } = e2e
    await page.click('[data-testid="form-toggle"]')
    const name = page.locator('[data-testid="train-form"] [name="name"]')
    await name.fill('Essai')
    await name.press('Space')
    await expect(name.inputValue()).resolves.toBe('Essai ')
    await page.waitForTimeout(300)
    await expect(engineLine(page)).resolves.toContain('en pause')
    await page.click('[data-testid="form-toggle"]')

    await page.click('.view-button[data-view="donnees"]')
    await focusPage(page)
    // Behind the open about dialog, Space belongs to the dialog.
    await page.keyboard.press('F1')
    await page.locator('dialog.about-dialog[open]').waitFor()
    await page.keyboard.press('Space')
    await page.waitForTimeout(300)
    await expect(engineLine(page)).resolves.toContain('en pause')
    await page.keyboard.press('Escape')
    await page.locator('dialog.about-dialog[open]').waitFor({ state: 'detached' })
    await focusPage(page)
    await page.keyboard.press('Space')
    await page.waitForFunction(() =>
      document.querySelector('[data-testid="engine-status"]')?.textContent?.includes('en entraînement'),
    )
    await page.keyboard.press('Space')
    await page.waitForFunction(() =>
      document.querySelector('[data-testid="engine-status"]')?.textContent?.includes('en pause'),
    )
    await page.click('.view-button[data-view="entrainement"]')

    // Space on the run button the mouse just pressed pauses once and does not click it again.
    await runButton(page).click()
    await page.waitForFunction(() =>
      document.querySelector('[data-testid="run-button"]')?.textContent?.includes('Pause'),
    )
    await page.keyboard.press('Space')
    await page.waitForFunction(() =>
      document.querySelector('[data-testid="run-button"]')?.textContent?.includes('Reprendre'),
    )
    await page.waitForTimeout(500)
    await expect(engineLine(page)).resolves.toContain('en pause')
  })

  it('saves the model and reports its test accuracy', async () => {
    const { page } = e2e
    await page.locator('input[name="saveName"]').fill('Mon réseau')
    await page.click('[data-testid="save-button"]')
    const message = page.locator('[data-testid="save-message"]')
    await message.waitFor({ state: 'visible', timeout: 60_000 })
    await expect(message.innerText()).resolves.toMatch(/^Modèle « Mon réseau » sauvegardé \(\d+,\d % sur le test\)\.$/)
    await expect(page.locator('input[name="saveName"]').inputValue()).resolves.toBe('Mon réseau')
    await expect(engineLine(page)).resolves.toContain('Modèle : Mon réseau')
  })

  it('ends a short training on batch 0 of the epoch with the run button disabled', async () => {
    const { page } = e2e
    await page.click('[data-mode="fast"]')
    await createFromForm(page, { epochs: '1', limit: '500', name: 'Court' })
    await focusPage(page)
    await page.keyboard.press('Space')
    await page.waitForFunction(
      () => document.querySelector('[data-testid="engine-status"]')?.textContent?.includes('terminé'),
      undefined,
      {
        timeout: 60_000,
      },
    )
    // The sidebar reads each snapshot as it arrives; the training view takes the last one over
    // once the diagram's worker has painted it, a few milliseconds later.
    await page.waitForFunction(() => document.querySelector<HTMLButtonElement>('[data-testid="run-button"]')?.disabled)
    await expect(figure(page, 'Batch')).resolves.toBe('0 / 16')
    await expect(figure(page, 'Epoch')).resolves.toBe('1 / 1')
    await expect(page.locator('[data-step="phase"]').isDisabled()).resolves.toBe(true)
  })

  it('lays the main grid out in three columns above 1500 px and two at 1500 px and below', async () => {
    const { page } = e2e
    const columns = () =>
      page.locator('.main-grid').evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').length)
    // Brought on screen once, so the full-page pictures show the weight maps of this network.
    await page.locator('[data-testid="weight-panel"]').scrollIntoViewIfNeeded()
    await page.waitForTimeout(300)
    // Back to the top: a full-page picture taken while scrolled shows the sticky parts mid-page.
    await page.evaluate(() => window.scrollTo(0, 0))
    await page.setViewportSize({ width: 1600, height: 900 })
    await expect(columns()).resolves.toBe(3)
    await page.setViewportSize({ width: 1500, height: 900 })
    await expect(columns()).resolves.toBe(2)
    await page.screenshot({ path: `${SHOTS}/layout-1500.png`, fullPage: true, timeout: 90_000 })
    await page.setViewportSize({ width: 1440, height: 900 })
    await expect(columns()).resolves.toBe(2)
    await page.screenshot({ path: `${SHOTS}/layout-1440.png`, fullPage: true, timeout: 90_000 })
    expect(e2e.pageErrors).toEqual([])
  })
})
