import { flushPromises, mount } from '@vue/test-utils'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { appState, latestSnapshot, useHostAdapter } from '@/core/store'
import { fakeHost, freshEngine, type FakeWorker } from '@/testing/fakes'
import type { ModelEntry, ModelMeta } from '@/core/types'
import ModelsPanel from './ModelsPanel.vue'
import { makeSnapshot } from '@/testing/testSnapshot'

const meta = (name: string, extra: Partial<ModelMeta> = {}) =>
  ({
    name,
    createdAt: '2026-12-15T08:00:00Z',
    architecture: { inputSize: 784, hidden: [64, 32], outputSize: 10, activation: 'relu' },
    ...extra,
  }) as ModelMeta
const entries: ModelEntry[] = [
  {
    id: 'a',
    bytes: 1_000_000,
    meta: meta('Premier', { test: { accuracy: 0.9, loss: 0.3, confusion: [], count: 10000 } }),
  },
  { id: 'b', bytes: 1_000_001, meta: meta('Second') },
]

let engine: FakeWorker
let host: ReturnType<typeof fakeHost>

beforeEach(() => {
  engine = freshEngine()
  host = fakeHost({ modelList: vi.fn(async () => entries.map((e) => ({ ...e }))) })
  useHostAdapter(host)
  appState.models = []
  appState.activeModel = null
  latestSnapshot.value = makeSnapshot({ status: 'paused' })
})

async function mounted() {
  const wrapper = mount(ModelsPanel, { attachTo: document.body })
  await flushPromises()
  return wrapper
}
const byText = (wrapper: Awaited<ReturnType<typeof mounted>>, text: string) =>
  wrapper.findAll('button').filter((b) => b.text() === text)

describe('models panel', () => {
  it('lists the host’s models with their size, shape and test score', async () => {
    const wrapper = await mounted()
    const rows = wrapper.findAll('li.entry')
    expect(rows).toHaveLength(2)
    expect(rows[0].text()).toContain('784 → 64 → 32 → 10 · 1000 Ko')
    expect(rows[0].find('.accuracy b').text()).toBe('90,00 %')
    expect(rows[1].text()).toContain('1,0 Mo')
    expect(rows[1].find('.accuracy b').text()).toBe('-')
  })

  it('saves a name of spaces under the setup’s name with Enter, then empties the field', async () => {
    const wrapper = await mounted()
    const field = wrapper.find('input[name="modelName"]')
    await field.setValue('   ')
    await field.trigger('keydown', { key: 'Enter' })
    const exported = engine.ofType('export')
    expect(exported).toHaveLength(1)
    expect(exported[0]).toMatchObject({ name: 'Entraînement standard', withCheckpoints: true })
    engine.answerLast({ type: 'exported', bytes: new Uint8Array(4), meta: meta('Entraînement standard') })
    await flushPromises()
    expect(host.modelSave).toHaveBeenCalled()
    expect(wrapper.find('[data-testid="models-success"]').text()).toBe(
      'Modèle « Entraînement standard » écrit sur le disque.',
    )
    expect((field.element as HTMLInputElement).value).toBe('')
    expect(wrapper.find('[data-testid="active-badge"]').text()).toBe('Actif : Entraînement standard')
  })

  it('while training runs: no save (button or Enter), no load, but delete still offered', async () => {
    latestSnapshot.value = makeSnapshot({ status: 'running' })
    const wrapper = await mounted()
    expect(wrapper.find('[data-testid="save-model"]').attributes('disabled')).toBeDefined()
    expect(wrapper.text()).toContain('mettez l’entraînement en pause d’abord')
    await wrapper.find('input[name="modelName"]').trigger('keydown', { key: 'Enter' })
    expect(engine.ofType('export')).toHaveLength(0)
    expect(byText(wrapper, 'Charger').every((b) => b.attributes('disabled') !== undefined)).toBe(true)
    expect(byText(wrapper, 'Supprimer').every((b) => b.attributes('disabled') === undefined)).toBe(true)
  })

  it('deletes in two steps, one entry in confirmation at a time', async () => {
    const wrapper = await mounted()
    await byText(wrapper, 'Supprimer')[0].trigger('click')
    await byText(wrapper, 'Supprimer')[0].trigger('click') // now the second entry's
    const rows = wrapper.findAll('li.entry')
    expect(rows[0].text()).not.toContain('Supprimer ?')
    expect(rows[1].text()).toContain('Supprimer ?')
    await byText(wrapper, 'Non')[0].trigger('click')
    expect(wrapper.text()).not.toContain('Supprimer ?')
    await byText(wrapper, 'Supprimer')[1].trigger('click')
    await byText(wrapper, 'Oui')[0].trigger('click')
    await flushPromises()
    expect(host.modelDelete).toHaveBeenCalledWith('b')
    expect(wrapper.find('[data-testid="models-success"]').text()).toBe('Modèle supprimé.')
  })

  it('after deleting the active model marks no entry but keeps the badge: the engine still holds it', async () => {
    appState.activeModel = { id: 'a', meta: entries[0].meta }
    const wrapper = await mounted()
    expect(wrapper.findAll('li.entry')[0].text()).toContain('✓ chargé')
    host.modelList = vi.fn(async () => [entries[1]])
    await byText(wrapper, 'Supprimer')[0].trigger('click')
    await byText(wrapper, 'Oui')[0].trigger('click')
    await flushPromises()
    expect(wrapper.findAll('li.entry')).toHaveLength(1)
    expect(wrapper.find('li.entry.active').exists()).toBe(false)
    expect(wrapper.find('[data-testid="active-badge"]').text()).toBe('Actif : Premier')
  })

  it('shows a failed load in its error box and marks the loaded model otherwise', async () => {
    host.modelLoad = vi.fn(async () => Promise.reject('Fichier de modèle introuvable'))
    const wrapper = await mounted()
    await byText(wrapper, 'Charger')[0].trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="models-error"]').text()).toBe('Fichier de modèle introuvable')
    expect(appState.activeModel).toBeNull()

    host.modelLoad = vi.fn(async () => new Uint8Array(8))
    await byText(wrapper, 'Charger')[1].trigger('click')
    await flushPromises()
    engine.answerLast({ type: 'loaded', meta: meta('Second') })
    await flushPromises()
    expect(wrapper.find('[data-testid="models-success"]').text()).toBe('« Second » est maintenant le réseau du moteur.')
    expect(wrapper.findAll('li.entry')[1].text()).toContain('✓ chargé')
    expect(wrapper.findAll('li.entry')[1].classes()).toContain('active')
  })

  it('exports an entry as it is or as ONNX through the host, saying where; a cancelled dialog says nothing', async () => {
    host.modelExport = vi.fn(async () => '/home/eleve/Premier.qvmodel')
    host.modelExportOnnx = vi.fn(async () => null)
    const wrapper = await mounted()
    await byText(wrapper, 'Exporter…')[0].trigger('click')
    await flushPromises()
    expect(host.modelExport).toHaveBeenCalledWith('a')
    expect(wrapper.find('[data-testid="models-success"]').text()).toBe(
      'Modèle « Premier » exporté : /home/eleve/Premier.qvmodel',
    )

    await byText(wrapper, 'Exporter en ONNX…')[1].trigger('click')
    await flushPromises()
    expect(host.modelExportOnnx).toHaveBeenCalledWith('b')
    expect(wrapper.find('[data-testid="models-success"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="models-error"]').exists()).toBe(false)

    host.modelExportOnnx = vi.fn(async () => '/tmp/Second.onnx')
    await byText(wrapper, 'Exporter en ONNX…')[1].trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="models-success"]').text()).toBe('« Second » exporté en ONNX : /tmp/Second.onnx')
  })

  it('imports a file, lists it and names it; a refused file shows the host’s reason', async () => {
    const imported: ModelEntry = { id: 'c', bytes: 2000, meta: meta('Reçu') }
    host.modelImport = vi.fn(async () => 'c')
    const wrapper = await mounted()
    host.modelList = vi.fn(async () => [imported, ...entries])
    await wrapper.find('[data-testid="import-model"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="models-success"]').text()).toBe('Modèle « Reçu » importé.')
    expect(wrapper.findAll('li.entry .name-text').map((b) => b.text())).toEqual(['Reçu', 'Premier', 'Second'])

    host.modelImport = vi.fn(async () => Promise.reject('métadonnées tronquées'))
    await wrapper.find('[data-testid="import-model"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="models-error"]').text()).toBe('métadonnées tronquées')
    expect(wrapper.find('[data-testid="models-success"]').exists()).toBe(false)
  })
})
