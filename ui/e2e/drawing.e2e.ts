// The experience view against the real engine worker: drawing with real pointer events gets a
// live answer from a trained network, at a bounded rate, and the drawing can be filed.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { useE2E, waitForMnistLoaded } from './harness'
import { drawStrokes, ONE, readInspections, SEVEN, watchInspections } from './drawingHelpers'
import { openTrainForm, trainToTheEnd } from './trainingHelpers'

const e2e = useE2E({ viewport: { width: 1440, height: 900 } })
const SHOTS = '../build/e2e-drawing'

const view = (page: Page) => page.locator('.experience-view')
const pad = (page: Page) => view(page).locator('[data-testid="drawing-pad"]')
const answer = (page: Page) => view(page).locator('[data-testid="answer-panel"]')

describe('experience view', () => {
  it('without a network: the callout, and the chain still follows the drawing', async () => {
    const { page } = e2e
    await page.addInitScript(watchInspections)
    await page.goto(e2e.baseUrl)
    await waitForMnistLoaded(page)
    await page.click('.view-button[data-view="experience"]')
    await expect(view(page).locator('.callout').first().innerText()).resolves.toContain(
      'Le moteur ne contient pas encore de réseau.',
    )
    await expect(answer(page).innerText()).resolves.toContain('Pas de réseau.')

    await drawStrokes(page, pad(page), ONE)
    await view(page).getByText('1. Recadrage').waitFor()
    // The chain's last two steps need an answer, which nobody was asked for.
    await expect(view(page).getByText('5. Couches cachées').count()).resolves.toBe(0)
    await expect(readInspections(page)).resolves.toMatchObject({ sent: 0 })
    await pad(page).press('Escape')
    await view(page).getByText('Elle apparaîtra dès le premier trait.').waitFor()
  })

  it('a trained network answers live, one request at a time, at most about 13 a second', async () => {
    const { page } = e2e
    await trainToTheEnd(page, 1)
    await page.click('.view-button[data-view="experience"]')
    await expect(view(page).locator('[data-testid="network-description"]').innerText()).resolves.toContain(
      'réseau de la session « Entraînement standard » (non sauvegardé)',
    )

    const before = (await readInspections(page)).sent
    // One second of continuous drawing, as many pointer moves as the browser takes.
    const box = (await pad(page).boundingBox())!
    const started = Date.now()
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.3)
    await page.mouse.down()
    let i = 0
    while (Date.now() - started < 1000) {
      // Moves sent in bursts, so that the browser's round trips do not set the pace.
      const burst = Array.from({ length: 10 }, () => {
        const t = (i++ % 40) / 40
        return page.mouse.move(box.x + box.width * (0.3 + 0.4 * t), box.y + box.height * (0.3 + 0.4 * t))
      })
      await Promise.all(burst)
    }
    await page.mouse.up()
    const elapsed = Date.now() - started
    await view(page).locator('[data-testid="prediction"]').waitFor()
    const watch = await readInspections(page)
    const sent = watch.sent - before
    console.log(
      `drawing for ${elapsed} ms: ${i} pointer moves, ${sent} inspection requests, at most ${watch.maxOpen} at once`,
    )
    // At 80 ms, at most one run per delay plus the one released by the pointer's release.
    expect(sent).toBeLessThanOrEqual(Math.ceil(elapsed / 80) + 1)
    expect(sent).toBeLessThan(i)
    expect(watch.maxOpen).toBe(1)

    await pad(page).press('Escape')
    await answer(page).getByText('Dessinez un chiffre pour voir la réponse du réseau.').waitFor()
    await drawStrokes(page, pad(page), ONE)
    await view(page).locator('[data-testid="prediction"]').waitFor()
    await expect(view(page).locator('[data-testid="prediction"]').innerText()).resolves.toMatch(/^\d$/)
    await expect(view(page).locator('[data-testid="runner-up"]').innerText()).resolves.toMatch(
      /^ensuite : \d \(\d+,\d %\)$/,
    )
    // Standard network: two hidden grids of 16 × 4 and 16 × 2 cells at 14 px.
    const grids = view(page).locator('[data-testid="hidden-layers"] .neuron-grid-box')
    await expect(grids.evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.neurons))).resolves.toEqual([
      '64',
      '32',
    ])
    await expect(
      grids.locator('canvas').evaluateAll((els) => els.map((e) => (e as HTMLElement).style.width)),
    ).resolves.toEqual(['224px', '224px'])
    await page.screenshot({ path: `${SHOTS}/answer.png`, fullPage: true })
  })

  it('files the drawing under the digit meant, then starts again from the prediction', async () => {
    const { page } = e2e
    await pad(page).press('Escape')
    await drawStrokes(page, pad(page), SEVEN)
    await view(page).locator('[data-testid="prediction"]').waitFor()
    const choice = view(page).getByRole('radiogroup', { name: 'Chiffre dessiné' })
    await choice.getByRole('radio', { name: '9' }).click()
    await view(page).getByRole('button', { name: 'Ajouter comme « 9 »' }).click()
    await expect(view(page).locator('[data-testid="filing-message"]').innerText()).resolves.toBe(
      'Ajouté comme « 9 » : 1 dessin de ce chiffre dans votre dataset.',
    )
    // Filing clears the pad: the answer and the chain are gone.
    await answer(page).getByText('Dessinez un chiffre pour voir la réponse du réseau.').waitFor()
    await expect(pad(page).getAttribute('data-empty')).resolves.toBe('true')

    await drawStrokes(page, pad(page), SEVEN)
    await view(page).locator('[data-testid="prediction"]').waitFor()
    // The answer to a stroke still being drawn may be replaced by the answer to the whole
    // drawing: the choice must end up on the final prediction.
    const prediction = view(page).locator('[data-testid="prediction"]')
    const chosen = choice.locator('[aria-checked="true"]')
    await expect
      .poll(async () => (await prediction.innerText()) === (await chosen.innerText()), { timeout: 10_000 })
      .toBe(true)
    const predicted = await prediction.innerText()
    await view(page)
      .getByRole('button', { name: `Ajouter comme « ${predicted} »` })
      .click()
    await expect(view(page).locator('[data-testid="filing-message"]').innerText()).resolves.toMatch(
      new RegExp(`^Ajouté comme « ${predicted} » : ${predicted === '9' ? '2 dessins' : '1 dessin'} de ce chiffre`),
    )
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('quorvane-user-digits') ?? '[]'))
    expect(stored.map((d: { label: number }) => d.label)).toEqual([9, Number(predicted)])
    expect(stored[0].pixels).toHaveLength(784)
    expect(Math.max(...stored[0].pixels)).toBeGreaterThan(200)
  })

  it('follows the engine: a new network and a loaded model re-classify the drawing without touching it', async () => {
    const { page } = e2e
    const models = view(page).locator('[data-testid="models-panel"]')
    await models.locator('input[name="modelName"]').fill('Premier')
    await models.locator('input[name="modelName"]').press('Enter')
    await models.getByText('Modèle « Premier » écrit sur le disque.').waitFor()

    await drawStrokes(page, pad(page), ONE)
    await view(page).locator('[data-testid="prediction"]').waitFor()
    const topP = view(page).locator('.top-p')
    // Let the last run of the drawing settle before reading its answer.
    await page.waitForTimeout(300)
    const trained = await topP.innerText()

    // An untrained network of another shape: set up, never run.
    await page.click('.view-button[data-view="entrainement"]')
    const form = await openTrainForm(page)
    await form.locator('[name="hidden"]').fill('16')
    // The kept-alive experience view asks at once, while the training view is still shown.
    const sentBefore = (await readInspections(page)).sent
    await form.getByRole('button', { name: 'Créer ce réseau' }).click()
    await form.waitFor({ state: 'hidden' })
    await page.click('.view-button[data-view="experience"]')
    await view(page).locator('[data-testid="hidden-layers"] .neuron-grid-box[data-neurons="16"]').waitFor()
    expect((await readInspections(page)).sent).toBeGreaterThan(sentBefore)

    await models.getByRole('button', { name: 'Charger' }).click()
    // The load goes through the engine: wait for its answer rather than read once.
    await expect
      .poll(() => view(page).locator('[data-testid="network-description"]').innerText())
      .toContain('modèle « Premier »')
    await view(page).locator('[data-testid="hidden-layers"] .neuron-grid-box[data-neurons="64"]').waitFor()
    // The same network on the same drawing: the same answer as before.
    await expect(topP.innerText()).resolves.toBe(trained)
    await page.screenshot({ path: `${SHOTS}/reloaded-model.png`, fullPage: true })
  })
})
