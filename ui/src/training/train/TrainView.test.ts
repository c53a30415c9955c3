import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { appState, latestSnapshot } from '@/core/state'
import type { Dataset } from '@/core/types'
import { deliverSnapshot as deliver } from '@/testing/storeMock'
import { makeSnapshot } from '@/testing/testSnapshot'

// The store's actions are replaced by spies; the state itself is the real one.
vi.mock('@/core/store', async () =>
  (await import('@/testing/storeMock')).storeMock({
    setupTraining: vi.fn(),
    runTraining: vi.fn(),
    pauseTraining: vi.fn(),
    stepTraining: vi.fn(),
    setFocus: vi.fn(),
    saveModel: vi.fn(),
  }),
)
const store = await import('@/core/store')
const { default: TrainView } = await import('./TrainView.vue')

/** The view takes the latest snapshot over at the next display frame. */
async function nextFrame(): Promise<void> {
  await new Promise((resolve) => requestAnimationFrame(resolve))
  await flushPromises()
}

const stubs = {
  NetworkDiagram: true,
  LineChart: true,
  PixelMap: true,
  WeightGrid: true,
  FocusPanel: true,
  ProbBars: true,
  LoopDiagram: true,
  ModelsPanel: true,
}

function mountView() {
  return mount(TrainView, { global: { stubs }, attachTo: document.body })
}

beforeEach(() => {
  appState.train = { name: 'MNIST entraînement', count: 0, width: 28, height: 28 } as unknown as Dataset
  latestSnapshot.value = null
  vi.clearAllMocks()
})
afterEach(() => {
  document.body.innerHTML = ''
})

describe('training view', () => {
  it('refuses a bad form without sending anything, then creates the network and hides the form', async () => {
    const view = mountView()
    await view.find('input[name="hidden"]').setValue('64, 2.5')
    await view.find('button.primary').trigger('click')
    expect(view.find('[data-testid="form-error"]').text()).toBe(
      'Couches cachées : des entiers entre 1 et 512, séparés par des virgules (ex. 64, 32).',
    )
    expect(store.setupTraining).not.toHaveBeenCalled()

    await view.find('input[name="hidden"]').setValue('32')
    await view.find('input[name="limit"]').setValue('3.6')
    await view.find('button.primary').trigger('click')
    expect(store.setupTraining).toHaveBeenCalledTimes(1)
    const setup = vi.mocked(store.setupTraining).mock.calls[0][0]
    expect(setup.architecture.hidden).toEqual([32])
    expect(setup.subset.limit).toBe(4)
    deliver(makeSnapshot({ setup }))
    await nextFrame()
    expect(view.find('[data-testid="train-form"]').exists()).toBe(false)
    expect(view.find('[data-testid="form-toggle"]').text()).toBe('Nouveau réseau…')
    view.unmount()
  })

  it('drives the engine from the window’s keys, but not from a field', async () => {
    deliver(makeSnapshot())
    const view = mountView()
    await view.find('[data-testid="form-toggle"]').trigger('click')
    const name = view.find('input[name="name"]')
    name.element.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', bubbles: true }))
    expect(store.runTraining).not.toHaveBeenCalled()

    const space = new KeyboardEvent('keydown', { code: 'Space', bubbles: true, cancelable: true })
    document.body.dispatchEvent(space)
    expect(store.runTraining).toHaveBeenCalledWith('fast', 4)
    expect(space.defaultPrevented).toBe(true)
    document.body.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyE', bubbles: true }))
    expect(store.stepTraining).toHaveBeenCalledWith('phase')

    deliver(makeSnapshot({ status: 'running' }))
    // Keys act on the engine's latest state at once, before the view has redrawn.
    document.body.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', bubbles: true }))
    expect(store.pauseTraining).toHaveBeenCalledTimes(1)
    document.body.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyB', bubbles: true }))
    expect(store.stepTraining).toHaveBeenCalledTimes(1)
    view.unmount()
  })

  it('re-sends the run at once when the mode or the paced rate changes while running', async () => {
    deliver(makeSnapshot({ status: 'running' }))
    const view = mountView()
    await view.find('[data-mode="paced"]').trigger('click')
    expect(store.runTraining).toHaveBeenLastCalledWith('paced', 4)
    const slider = view.find('input[name="pace"]')
    await slider.setValue('2.5')
    expect(store.runTraining).toHaveBeenLastCalledWith('paced', 2.5)
    expect(view.find('[data-testid="pace-label"]').text()).toBe('3 image(s)/s')
    view.unmount()
  })

  it('hides an open form when a network of another name arrives, not for the same name', async () => {
    deliver(makeSnapshot())
    const view = mountView()
    await view.find('[data-testid="form-toggle"]').trigger('click')
    deliver(makeSnapshot({ samplesSeen: 5 }))
    await nextFrame()
    expect(view.find('[data-testid="train-form"]').exists()).toBe(true)
    const experiment = makeSnapshot()
    experiment.setup!.name = 'Expérience 3 - entraînement complet'
    deliver(experiment)
    await nextFrame()
    expect(view.find('[data-testid="train-form"]').exists()).toBe(false)
    view.unmount()
  })
})
