import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { navState } from '@/core/nav'
import { appState } from '@/core/state'
import type { Dataset, Evaluation, Inspection, Snapshot } from '@/core/types'
import { deliverSnapshot as deliver } from '@/testing/storeMock'
import { makeSnapshot, paramLength } from '@/testing/testSnapshot'

// The store's requests are spies answering at once; the state is the real one.
vi.mock('@/core/store', async () =>
  (await import('@/testing/storeMock')).storeMock({
    inspect: vi.fn(),
    evaluate: vi.fn(),
    listMisclassified: vi.fn(),
  }),
)
const store = await import('@/core/store')
const { default: InspectView } = await import('./InspectView.vue')

const SIZES = [784, 4, 10]
function reply(dz0: number[]): Inspection {
  return {
    label: 3,
    input: new Float32Array(784),
    z: [new Float32Array(4), new Float32Array(10)],
    a: [new Float32Array(4), new Float32Array(10).fill(0.1)],
    probabilities: new Float32Array(10).fill(0.1),
    prediction: 3,
    loss: 2.3,
    dz: [Float32Array.from(dz0), new Float32Array(10)],
    dInput: new Float32Array(784),
    saliency: new Float32Array(784),
  }
}

const snapshot = (overrides: Partial<Snapshot> = {}) =>
  makeSnapshot({ sizes: SIZES, params: new Float32Array(paramLength(SIZES)), ...overrides })
const inspected = () => vi.mocked(store.inspect).mock.calls.map(([source]) => (source as { index: number }).index)

const stubs = { PixelMap: true, ContributionNetwork: true, ProbBars: true, InspectBackprop: true }

// Views left mounted would keep listening to the snapshots of the next test.
enableAutoUnmount(afterEach)

beforeEach(() => {
  vi.clearAllMocks()
  vi.mocked(store.inspect).mockImplementation(async () => reply([0, -0.5, 0.5, 0.1]))
  appState.test = {
    name: 'MNIST test',
    count: 100,
    width: 28,
    height: 28,
    images: new Uint8Array(78400),
    labels: new Uint8Array(100),
  } as Dataset
  appState.activeModel = null
  navState.inspectTest = null
  deliver(snapshot({ status: 'paused', samplesSeen: 10 }))
})
afterEach(() => {
  document.body.innerHTML = ''
})

describe('inspection view', () => {
  it('inspects on creation, chooses the first-layer neuron with the largest |dz|, then keeps the learner’s choice', async () => {
    const wrapper = mount(InspectView, { global: { stubs } })
    await flushPromises()
    expect(inspected()).toEqual([0])
    // |−0.5| and |0.5| tie: the first wins.
    expect(wrapper.find('[data-testid="neuron-computation"] h2').text()).toBe('Calcul du neurone 1 de la couche 1')

    await wrapper.find('[data-layer-box="1"] .cell[data-index="7"]').trigger('click')
    await wrapper.find('[data-testid="reinspect"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="neuron-computation"] h2').text()).toContain('Calcul du neurone 7 de la sortie')

    // A new image drops the learner's choice.
    await wrapper.find('button[aria-label="Image suivante"]').trigger('click')
    await flushPromises()
    expect(inspected()).toEqual([0, 0, 1])
    expect(wrapper.find('[data-testid="neuron-computation"] h2').text()).toBe('Calcul du neurone 1 de la couche 1')
  })

  it('re-inspects on new snapshots only while the engine is not running, and warns while it runs', async () => {
    const wrapper = mount(InspectView, { global: { stubs } })
    await flushPromises()
    deliver(snapshot({ status: 'running', samplesSeen: 500 }))
    await flushPromises()
    deliver(snapshot({ status: 'running', samplesSeen: 900 }))
    await flushPromises()
    expect(inspected()).toEqual([0])
    expect(wrapper.text()).toContain('Entraînement en cours : le réseau change pendant que vous l’inspectez.')

    deliver(snapshot({ status: 'paused', samplesSeen: 960 }))
    await flushPromises()
    expect(inspected()).toEqual([0, 0])
  })

  it('shows the stale warning once the parameters moved away from the inspected sums', async () => {
    const wrapper = mount(InspectView, { global: { stubs } })
    await flushPromises()
    expect(wrapper.find('[data-testid="stale-warning"]').exists()).toBe(false)
    const moved = new Float32Array(paramLength(SIZES))
    moved[784 * 4 + 1] = 0.5 // bias of neuron 1: its sum is now 0.5 against the engine's z = 0
    deliver(snapshot({ status: 'running', samplesSeen: 20, params: moved }))
    await flushPromises()
    expect(wrapper.find('[data-testid="stale-warning"]').exists()).toBe(true)
  })

  it('takes a hand-over at creation and again for the image already shown', async () => {
    navState.inspectTest = 42
    navState.view = 'donnees'
    const wrapper = mount(InspectView, { global: { stubs } })
    await flushPromises()
    expect(navState).toMatchObject({ view: 'inspection', inspectTest: null })
    expect(inspected()).toEqual([42])

    navState.inspectTest = 42
    await flushPromises()
    expect(inspected()).toEqual([42, 42])
    expect((wrapper.find('input[name="testIndex"]').element as HTMLInputElement).value).toBe('42')
  })

  it('shows an engine failure in the first panel and keeps the previous inspection', async () => {
    const wrapper = mount(InspectView, { global: { stubs } })
    await flushPromises()
    vi.mocked(store.inspect).mockRejectedValueOnce(new Error('Aucun réseau'))
    await wrapper.find('[data-testid="reinspect"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="inspect-error"]').text()).toBe('Aucun réseau')
    expect(wrapper.find('[data-testid="answer"]').exists()).toBe(true)
  })

  it('keeps "Évaluer" disabled until its evaluation ends, whatever inspections end meanwhile', async () => {
    let finishEvaluation = (_: Evaluation) => {}
    vi.mocked(store.evaluate).mockImplementation(() => new Promise((resolve) => (finishEvaluation = resolve)))
    vi.mocked(store.listMisclassified).mockResolvedValue([])
    const wrapper = mount(InspectView, { global: { stubs } })
    await flushPromises()
    const evaluateButton = () => wrapper.find('[data-testid="evaluate-button"]').element as HTMLButtonElement
    await wrapper.find('[data-testid="evaluate-button"]').trigger('click')
    await wrapper.find('[data-testid="reinspect"]').trigger('click')
    await flushPromises()
    expect(inspected()).toEqual([0, 0])
    expect(evaluateButton().disabled).toBe(true)

    finishEvaluation(evaluationOf(0.5))
    await flushPromises()
    expect(evaluateButton().disabled).toBe(false)
    expect(wrapper.find('[data-testid="accuracy"]').text()).toBe('Réussite 50,00 %')
  })

  it('forgets the evaluation and the misclassified strip of a network that changed', async () => {
    vi.mocked(store.evaluate).mockResolvedValue(evaluationOf(0.9))
    vi.mocked(store.listMisclassified).mockResolvedValue([{ index: 92, label: 5, prediction: 8, confidence: 0.7 }])
    const wrapper = mount(InspectView, { global: { stubs } })
    await flushPromises()
    await wrapper.find('[data-testid="evaluate-button"]').trigger('click')
    await wrapper
      .findAll('button')
      .find((b) => b.text() === 'Images mal classées')!
      .trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="accuracy"]').exists()).toBe(true)
    expect(wrapper.find('[data-testid="misclassified-strip"]').exists()).toBe(true)

    // The focus snapshot of the same network changes nothing.
    deliver(snapshot({ status: 'paused', samplesSeen: 10 }))
    await flushPromises()
    expect(wrapper.find('[data-testid="accuracy"]').exists()).toBe(true)

    // One more training step, then a new network: each takes the old figures away.
    for (const change of [
      () => deliver(snapshot({ status: 'paused', samplesSeen: 11 })),
      () => appState.networkSerial++,
    ]) {
      await wrapper.find('[data-testid="evaluate-button"]').trigger('click')
      await flushPromises()
      change()
      await flushPromises()
      expect(wrapper.find('[data-testid="accuracy"]').exists()).toBe(false)
      expect(wrapper.find('[data-testid="misclassified-strip"]').exists()).toBe(false)
    }
  })
})

function evaluationOf(accuracy: number): Evaluation {
  return { loss: 0.3, accuracy, count: 100, confusion: Array.from({ length: 10 }, () => new Array(10).fill(0)) }
}
