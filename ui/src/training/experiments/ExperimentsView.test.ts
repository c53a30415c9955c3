import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { reactive, shallowRef } from 'vue'
import type { Evaluation, Snapshot } from '@/core/types'
import { experimentById } from '@/shared/presets'
import { epochRecord, snapshotOf } from '@/testing/experimentsTestSnapshot'

const store = vi.hoisted(() => ({
  appState: null as unknown as { train: unknown; history: unknown[] },
  latestSnapshot: null as unknown as { value: Snapshot | null },
  evaluate: vi.fn(),
  setupTraining: vi.fn(),
  runTraining: vi.fn(),
  errorText: (e: unknown) => (e instanceof Error ? e.message : String(e)),
}))
const navigate = vi.hoisted(() => vi.fn())
const navState = vi.hoisted(() => ({ handOver: null }))
vi.mock('@/core/store', () => store)
vi.mock('@/core/nav', () => ({ navigate, navState }))
store.appState = reactive({ train: null, history: [] })
store.latestSnapshot = shallowRef<Snapshot | null>(null)

const { default: ExperimentsView } = await import('./ExperimentsView.vue')

const setupOf = (id: string) => experimentById(id)!.setup!
const evaluation: Evaluation = {
  loss: 0.0912,
  accuracy: 0.9735,
  count: 10000,
  confusion: Array.from({ length: 10 }, (_, r) => Array.from({ length: 10 }, (_, c) => (r === c ? 1000 : 0))),
}

function view() {
  const wrapper = mount(ExperimentsView)
  const pick = (n: number) => wrapper.get(`[data-experiment="${n}"]`).trigger('click')
  const figure = (label: string) => wrapper.get(`[data-figure="${label}"]`).text()
  return { wrapper, pick, figure }
}

beforeEach(() => {
  store.appState.train = null
  store.latestSnapshot.value = null
  vi.clearAllMocks()
})

describe('ExperimentsView', () => {
  it('refuses to launch before MNIST is loaded, and goes to the learner’s digits for experiment 10', async () => {
    const { wrapper, pick } = view()
    await wrapper.get('[data-testid="launch"]').trigger('click')
    expect(wrapper.get('[data-testid="launch-message"]').text()).toBe(
      'Chargez d’abord le dataset MNIST (écran Données).',
    )
    expect(store.setupTraining).not.toHaveBeenCalled()
    await pick(10)
    expect(wrapper.get('[data-testid="launch"]').text()).toBe('Aller à « Mes chiffres » →')
    expect(wrapper.find('[data-testid="settings"]').exists()).toBe(false)
    await wrapper.get('[data-testid="launch"]').trigger('click')
    expect(navigate).toHaveBeenCalledWith('mes-chiffres')
    expect(wrapper.find('[data-testid="launch-message"]').exists()).toBe(false)
  })

  it('shows the engine’s figures once the selected experiment is live, whoever created it', async () => {
    const { wrapper, pick, figure } = view()
    await pick(2)
    expect(wrapper.get('[data-testid="result"]').text()).toContain('Lancez l’expérience')
    store.latestSnapshot.value = snapshotOf(setupOf('quelques-batches'), {
      status: 'paused',
      batch: 20,
      samplesSeen: 640,
    })
    await flushPromises()
    expect(wrapper.get('[data-testid="launch"]').text()).toBe('Relancer')
    expect(wrapper.get('[data-testid="live-line"]').text()).toBe(
      'Session dans le moteur : 2. Les tout premiers pas (en pause)',
    )
    expect(wrapper.findAll('.live-dot')).toHaveLength(1)
    expect(figure('État')).toContain('en pause')
    expect(figure('Mises à jour')).toBe('Mises à jour20640 images vues')
  })

  it('evaluates on the test set, shows the score and the matrix, and forgets them on a new setup', async () => {
    store.latestSnapshot.value = snapshotOf(setupOf('aleatoire'), { status: 'done', epochs: [epochRecord(0, 0.3)] })
    let answer!: (e: Evaluation) => void
    store.evaluate.mockReturnValueOnce(new Promise<Evaluation>((resolve) => (answer = resolve)))
    const { wrapper, pick } = view()
    await wrapper.get('[data-testid="evaluate"]').trigger('click')
    expect(wrapper.get('[data-testid="evaluate"]').text()).toBe('Évaluation…')
    expect(wrapper.get('[data-testid="evaluate"]').attributes('disabled')).toBeDefined()
    answer(evaluation)
    await flushPromises()
    expect(store.evaluate).toHaveBeenCalledWith('test')
    expect(wrapper.get('[data-testid="test-result"]').text()).toBe('Test : 97,35 % · loss 0,091')
    expect(wrapper.find('table.confusion').exists()).toBe(true)

    store.latestSnapshot.value = snapshotOf({ ...setupOf('aleatoire'), name: 'Autre réseau' })
    await flushPromises()
    store.latestSnapshot.value = snapshotOf(setupOf('aleatoire'))
    await flushPromises()
    expect(wrapper.find('[data-testid="test-result"]').exists()).toBe(false)

    store.evaluate.mockResolvedValueOnce(evaluation)
    await wrapper.get('[data-testid="evaluate"]').trigger('click')
    await flushPromises()
    await pick(1)
    expect(wrapper.find('[data-testid="test-result"]').exists()).toBe(false)
  })

  it('shows an evaluation failure and keeps the button disabled while the engine trains', async () => {
    store.latestSnapshot.value = snapshotOf(setupOf('aleatoire'), { status: 'idle' })
    store.evaluate.mockRejectedValueOnce(new Error('Dataset MNIST pas encore chargé'))
    const { wrapper } = view()
    await wrapper.get('[data-testid="evaluate"]').trigger('click')
    await flushPromises()
    expect(wrapper.get('.result .error').text()).toBe('Dataset MNIST pas encore chargé')
    expect(wrapper.get('[data-testid="evaluate"]').attributes('disabled')).toBeUndefined()
    store.latestSnapshot.value = snapshotOf(setupOf('aleatoire'), { status: 'running' })
    await flushPromises()
    expect(wrapper.get('[data-testid="evaluate"]').attributes('disabled')).toBeDefined()
    expect(wrapper.text()).toContain('Les valeurs se mettent à jour à chaque fin d’epoch.')
  })
})
