import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { markRaw, nextTick } from 'vue'
import { appState, initialAppState } from '@/core/state'
import { navState } from '@/core/nav'
import type { Dataset, MnistStatus } from '@/core/types'

// The view only reads the store and calls its actions: the actions are
// replaced so that no host or engine is needed.
const actions = vi.hoisted(() => ({
  downloadMnist: vi.fn(async () => {}),
  importMnist: vi.fn(async () => {}),
  loadHostInfo: vi.fn(async () => {}),
  loadMnist: vi.fn(async () => {}),
}))
vi.mock('@/core/store', async () => {
  const state = await import('@/core/state')
  return { appState: state.appState, latestSnapshot: state.latestSnapshot, ...actions }
})

const DataView = (await import('./DataView.vue')).default

function dataset(name: string, labels: number[]): Dataset {
  const images = new Uint8Array(labels.length * 784)
  labels.forEach((_, i) => images.fill(i % 256, i * 784 + 400, i * 784 + 402))
  return markRaw({ name, count: labels.length, width: 28, height: 28, images, labels: Uint8Array.from(labels) })
}

function status(ready: boolean): MnistStatus {
  const file = (key: MnistStatus['files'][number]['key'], name: string, size: number) => ({
    key,
    file: name,
    present: ready,
    size: ready ? size : 0,
    expectedSize: size,
    expectedSha256: 'ab'.repeat(32),
    sha256: null,
    verified: ready,
  })
  return {
    directory: '/tmp',
    ready,
    files: [
      file('train-images', 'train-images-idx3-ubyte.gz', 9_912_422),
      file('train-labels', 'train-labels-idx1-ubyte.gz', 28_881),
      file('test-images', 't10k-images-idx3-ubyte.gz', 1_648_877),
      file('test-labels', 't10k-labels-idx1-ubyte.gz', 4_542),
    ],
  }
}

function pageText(wrapper: ReturnType<typeof mount>): string {
  return wrapper.get('[data-testid="page-text"]').text().replace(/\s+/g, ' ')
}

beforeEach(() => {
  Object.assign(appState, initialAppState('navigateur'))
  Object.values(actions).forEach((a) => a.mockClear())
})

describe('DataView before the datasets are loaded', () => {
  it('offers the download, then loads once the files are ready', async () => {
    appState.mnist.status = status(false)
    actions.loadHostInfo.mockImplementationOnce(async () => {
      appState.mnist.status = status(true)
    })
    const wrapper = mount(DataView)
    expect(wrapper.findAll('tbody tr')).toHaveLength(4)
    expect(wrapper.get('[data-key="train-images"]').text()).toContain('absent')
    expect(wrapper.find('[data-panel="gallery"]').exists()).toBe(false)
    const button = wrapper.get('button.primary')
    expect(button.text()).toBe('Télécharger MNIST (11 Mo)')
    await button.trigger('click')
    await flushPromises()
    expect(actions.downloadMnist).toHaveBeenCalledOnce()
    expect(actions.loadMnist).toHaveBeenCalledOnce()
    expect(wrapper.get('[data-key="train-images"]').text()).toContain('9,9 Mo')
    expect(wrapper.get('[data-key="train-images"]').text()).toContain('✓ intègre')
  })

  it('shows each mirror failure with its detail and the final error', async () => {
    appState.mnist.status = status(false)
    appState.mnist.progress = {
      'train-images': {
        state: 'échec miroir',
        received: 0,
        total: null,
        url: 'https://m1/x.gz',
        message: 'le serveur a répondu HTTP 503 : erreur du serveur',
        detail: 'The requested URL returned error: 503',
        nextMirror: true,
      },
    }
    appState.mnist.error = 'Téléchargement impossible'
    const wrapper = mount(DataView)
    const boxes = wrapper.findAll('.error').map((e) => e.text().replace(/\s+/g, ' '))
    expect(boxes).toEqual([
      'train-images : échec sur https://m1/x.gz (le serveur a répondu HTTP 503 : erreur du serveur), essai du miroir suivant. Détail : The requested URL returned error: 503',
      'Téléchargement impossible',
    ])
    expect(wrapper.find('.offline').exists()).toBe(false)
  })

  it('offers the import until the files are in place, says when the machine is offline, and shows the report', async () => {
    appState.mnist.status = status(false)
    appState.mnist.offline = true
    const wrapper = mount(DataView)
    expect(wrapper.get('.offline').text()).toMatch(/^Pas de connexion à Internet : aucun miroir n’a pu être joint/)
    expect(wrapper.get('[data-testid="mnist-dir"]').text()).toBe('/tmp')
    const button = wrapper.get('[data-testid="import-button"]')
    expect(button.text()).toBe('Importer des fichiers MNIST…')
    await button.trigger('click')
    expect(actions.importMnist).toHaveBeenCalledOnce()

    appState.mnist.importing = true
    await flushPromises()
    expect(wrapper.get('[data-testid="import-button"]').text()).toBe('Import…')
    expect(wrapper.get('[data-testid="import-button"]').attributes('disabled')).toBeDefined()

    appState.mnist.importing = false
    appState.mnist.offline = false
    appState.mnist.status = status(true)
    appState.mnist.importReport = {
      folder: '/media/cle',
      status: status(true),
      files: status(true).files.map((f) => ({
        key: f.key,
        outcome: 'imported' as const,
        form: 'uncompressed' as const,
        source: `/media/cle/${f.file}`,
        refused: [],
      })),
    }
    await flushPromises()
    expect(wrapper.find('[data-testid="import-button"]').exists()).toBe(false)
    const report = wrapper
      .get('[data-testid="import-report"]')
      .findAll('li')
      .map((li) => li.text())
    expect(report[0]).toBe('✓ train-images : importé depuis /media/cle/train-images-idx3-ubyte.gz (non compressé)')
    expect(report.at(-1)).toBe('Les quatre fichiers sont en place.')
  })
})

describe('DataView with the datasets', () => {
  // 100 training images (labels 0–9 in turn, so ten 7s) and 20 test images.
  // The gallery is built a frame after the rest of the view.
  async function loaded() {
    appState.mnist.status = status(true)
    appState.train = dataset(
      'MNIST entraînement',
      Array.from({ length: 100 }, (_, i) => i % 10),
    )
    appState.test = dataset(
      'MNIST test',
      Array.from({ length: 20 }, (_, i) => i % 10),
    )
    const wrapper = mount(DataView)
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))
    await nextTick()
    return wrapper
  }

  it('shows the counts, pages and filters the gallery', async () => {
    const wrapper = await loaded()
    expect(wrapper.text()).toContain('✓ Fichiers vérifiés, décompressés et chargés en mémoire')
    expect(wrapper.get('[data-testid="train-count"]').text()).toBe('100 images')
    expect(pageText(wrapper)).toBe('page 1 / 3 · 100 images')
    expect(wrapper.findAll('.gallery .cell')).toHaveLength(48)

    await wrapper
      .findAll('button')
      .find((b) => b.text() === 'Suivants ›')!
      .trigger('click')
    await wrapper
      .findAll('button')
      .find((b) => b.text() === 'Suivants ›')!
      .trigger('click')
    expect(pageText(wrapper)).toBe('page 3 / 3 · 100 images')
    expect(wrapper.findAll('.gallery .cell')).toHaveLength(4)
    expect(
      wrapper
        .findAll('button')
        .find((b) => b.text() === 'Suivants ›')!
        .attributes('disabled'),
    ).toBeDefined()

    await wrapper.get('[data-testid="filter"]').setValue('7')
    expect(pageText(wrapper)).toBe('page 1 / 1 · 10 images')
    expect(wrapper.findAll('.gallery .cell').map((c) => c.attributes('data-index'))).toEqual([
      '7',
      '17',
      '27',
      '37',
      '47',
      '57',
      '67',
      '77',
      '87',
      '97',
    ])
  }, 20_000) // renders several hundred thumbnails: slow on a loaded machine

  it('details the picked image and clears it when the set changes', async () => {
    const wrapper = await loaded()
    await wrapper.get('.gallery .cell[data-index="3"]').trigger('click')
    const detail = wrapper.get('[data-testid="detail"]')
    expect(detail.text()).toContain('Image n° 3 · étiquette 3')
    expect(detail.text()).toContain('2 pixels sur 784 sont allumés.')
    expect(detail.text()).not.toContain('Demander au réseau →')

    await wrapper.get('[data-testid="set"]').setValue('test')
    expect(wrapper.get('[data-testid="detail"]').text()).toBe('Cliquez sur une image pour voir ses valeurs.')
    expect(pageText(wrapper)).toBe('page 1 / 1 · 20 images')

    await wrapper.get('.gallery .cell[data-index="12"]').trigger('click')
    const ask = wrapper.findAll('button').find((b) => b.text() === 'Demander au réseau →')!
    await ask.trigger('click')
    expect(navState).toMatchObject({ view: 'inspection', inspectTest: 12 })
  })
})
