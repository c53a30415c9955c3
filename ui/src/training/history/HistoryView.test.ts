import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { appState, latestSnapshot } from '@/core/state'
import type { EpochRecord, HistoryPoint, ModelMeta } from '@/core/types'
import { makeSnapshot, paramLength } from '@/testing/testSnapshot'

vi.mock('@/core/store', async () => {
  const state = await import('@/core/state')
  return {
    appState: state.appState,
    latestSnapshot: state.latestSnapshot,
    errorText: (e: unknown) => (e instanceof Error ? e.message : String(e)),
    fetchCheckpoint: vi.fn(),
    refreshModels: vi.fn(async () => {}),
    scoreCheckpoint: vi.fn(async () => ({ loss: 0, accuracy: 0, confusion: [], count: 0 })),
    listCheckpointMisclassified: vi.fn(async () => []),
    evaluate: vi.fn(),
    compareWith: vi.fn(),
    clearComparison: vi.fn(),
  }
})
const store = await import('@/core/store')
const { default: HistoryView } = await import('./HistoryView.vue')

const point = (samplesSeen: number): HistoryPoint => ({
  epoch: 0,
  batch: 0,
  samplesSeen,
  loss: 1,
  accuracy: 0.5,
  gradNorm: [1, 2],
  tracked: [],
  elapsedMs: 0,
})
const record = (epoch: number): EpochRecord => ({
  epoch,
  trainLoss: 0.5,
  trainAccuracy: 0.8,
  valLoss: null,
  valAccuracy: null,
  durationMs: 1,
})
/** Parameters whose first-layer weights all equal the epoch, so each fetch is recognisable. */
const paramsOf = (sizes: number[], epoch: number) => new Float32Array(paramLength(sizes)).fill(epoch)

const stubs = { LineChart: true, PixelMap: true }
enableAutoUnmount(afterEach)

beforeEach(() => {
  vi.clearAllMocks()
  appState.history = [point(1000)]
  appState.activeModel = null
  vi.mocked(store.fetchCheckpoint).mockImplementation(async (epoch: number) =>
    paramsOf(latestSnapshot.value!.sizes, epoch),
  )
})

describe('history view', () => {
  it('replays a loaded model without checkpoints from its stored record', async () => {
    latestSnapshot.value = makeSnapshot({ epochs: [], epochSize: 0, checkpointEpochs: [], sizes: [784, 8, 10] })
    appState.activeModel = {
      id: 'm',
      meta: { training: { epochs: [record(0)], tracked: [], trainSamples: 3000, history: [] } } as unknown as ModelMeta,
    }
    const wrapper = mount(HistoryView, { global: { stubs } })
    await flushPromises()
    expect(wrapper.findAll('[data-chart]')).toHaveLength(6)
    expect(wrapper.find('[data-testid="no-checkpoints"]').text()).toBe(
      'Aucune copie des poids disponible (modèle sauvegardé sans checkpoints).',
    )
    expect(store.fetchCheckpoint).not.toHaveBeenCalled()
  })

  it('fetches A and B, keeps the maps and shows the text when a fetch fails, and never asks for unlisted epochs', async () => {
    latestSnapshot.value = makeSnapshot({
      epochs: [record(0), record(1)],
      checkpointEpochs: [0, 1, 2],
      sizes: [784, 8, 10],
    })
    const wrapper = mount(HistoryView, { global: { stubs } })
    await flushPromises()
    expect(
      vi
        .mocked(store.fetchCheckpoint)
        .mock.calls.map(([e]) => e)
        .sort(),
    ).toEqual([0, 2])
    expect(wrapper.findAll('[data-side="B"] .map')).toHaveLength(8)

    vi.mocked(store.fetchCheckpoint).mockRejectedValue(new Error('Pas de copie des poids pour l’epoch 1'))
    await wrapper.find('input[name="epochB"]').setValue('1')
    await flushPromises()
    expect(wrapper.find('.error').text()).toBe('Pas de copie des poids pour l’epoch 1')
    expect(wrapper.findAll('[data-side="B"] .map')).toHaveLength(8)
    expect(wrapper.find('[data-testid="epoch-b"]').text()).toBe('1')
  })

  it('falls back to neuron 0 when a new network’s first layer is too small for the selection', async () => {
    latestSnapshot.value = makeSnapshot({ epochs: [record(0)], checkpointEpochs: [0, 1], sizes: [784, 8, 10] })
    const wrapper = mount(HistoryView, { global: { stubs } })
    await flushPromises()
    await wrapper.find('[data-side="A"] .map[data-neuron="6"]').trigger('click')
    expect(wrapper.find('[data-testid="difference"] figcaption').text()).toBe('Neurone 6, epoch 0')

    latestSnapshot.value = makeSnapshot({
      epochs: [record(0)],
      checkpointEpochs: [0],
      sizes: [784, 4, 10],
      setup: null,
    })
    await flushPromises()
    expect(wrapper.findAll('[data-side="B"] .map')).toHaveLength(4)
    expect(wrapper.find('[data-testid="difference"] figcaption').text()).toBe('Neurone 0, epoch 0')
    expect(wrapper.find('[data-testid="epoch-b"]').text()).toBe('0')
  })
})
