import { beforeEach, describe, expect, it, vi } from 'vitest'
import { isReactive } from 'vue'
import { engineRequest, onPaintedAhead, onSnapshot } from './engineClient'
import { meanDigits } from './datasetHelpers'
import { initialAppState } from './state'
import {
  addUserDigit,
  appState,
  deleteModel,
  downloadMnist,
  evaluate,
  importMnist,
  latestSnapshot,
  loadHostInfo,
  loadMnist,
  loadModel,
  loadUserDigits,
  refreshModels,
  removeUserDigit,
  saveModel,
  setupTraining,
  useHostAdapter,
} from './store'
import { fakeHost, freshEngine, settle, type FakeWorker } from '@/testing/fakes'
import { imageFile, labelFile } from '@/testing/idxFixtures'
import type {
  DownloadEvent,
  MnistImportReport,
  MnistKey,
  MnistStatus,
  ModelMeta,
  Snapshot,
  TrainingSetup,
} from './types'

let engine: FakeWorker

beforeEach(() => {
  Object.assign(appState, initialAppState('test'))
  latestSnapshot.value = null
  engine = freshEngine()
})

const meta = (name: string, history: unknown[] = []) =>
  ({ format: 'quorvane-model', name, training: { history } }) as unknown as ModelMeta

function mnistFiles(overrides: Partial<Record<MnistKey, Uint8Array>> = {}) {
  const files: Record<MnistKey, Uint8Array> = {
    'train-images': imageFile(3),
    'train-labels': labelFile([1, 2, 3]),
    'test-images': imageFile(2),
    'test-labels': labelFile([4, 5]),
    ...overrides,
  }
  return vi.fn(async (key: MnistKey) => files[key].slice())
}

describe('engine message routing', () => {
  const snapshot = (history: number[]) => ({ newHistory: history.map((batch) => ({ batch })) }) as unknown as Snapshot

  it('appends history, then replaces latestSnapshot, then calls listeners', () => {
    const seen: Array<[number, Snapshot | null]> = []
    const stop = onSnapshot(() => seen.push([appState.history.length, latestSnapshot.value]))
    const first = snapshot([1, 2])
    engine.send({ type: 'snapshot', snapshot: first })
    engine.send({ type: 'snapshot', snapshot: snapshot([]) })
    engine.send({ type: 'snapshot', snapshot: snapshot([3]) })
    expect(appState.history.map((p) => p.batch)).toEqual([1, 2, 3])
    expect(seen[0]).toEqual([2, first])
    expect(isReactive(latestSnapshot.value)).toBe(false)
    stop()
    engine.send({ type: 'snapshot', snapshot: snapshot([]) })
    expect(seen).toHaveLength(3)
  })

  it('takes the picture painted ahead off the snapshot, for its taker or released when there is none', () => {
    const painted = () => ({
      settings: { width: 400 },
      bitmap: { close: vi.fn() } as unknown as ImageBitmap & { close: ReturnType<typeof vi.fn> },
    })
    const taken: unknown[][] = []
    const stop = onPaintedAhead((s, p) => taken.push([s, p, 'paintedAhead' in s]))
    const first = { ...snapshot([]), paintedAhead: painted() }
    const sent = first.paintedAhead
    engine.send({ type: 'snapshot', snapshot: first })
    expect(taken).toEqual([[first, sent, false]])
    expect(latestSnapshot.value).not.toHaveProperty('paintedAhead')
    stop()
    const second = { ...snapshot([]), paintedAhead: painted() }
    const unclaimed = second.paintedAhead
    engine.send({ type: 'snapshot', snapshot: second })
    expect(taken).toHaveLength(1)
    expect(unclaimed.bitmap.close).toHaveBeenCalledOnce()
    expect(sent.bitmap.close).not.toHaveBeenCalled()
  })

  it('numbers requests from 1 upwards and keeps overlapping replies apart', async () => {
    const a = engineRequest((requestId) => ({ type: 'checkpoint', requestId, epoch: 1 }))
    const b = engineRequest((requestId) => ({ type: 'checkpoint', requestId, epoch: 2 }))
    const [idA, idB] = engine.ofType('checkpoint').map((m) => m.requestId)
    expect(idB).toBe(idA + 1)
    engine.send({ type: 'checkpointParams', requestId: idB, params: new Float32Array(1), epoch: 2 })
    engine.send({ type: 'error', requestId: idA, message: 'Pas de copie des poids pour l’epoch 1' })
    await expect(b).resolves.toMatchObject({ epoch: 2 })
    await expect(a).rejects.toThrow('Pas de copie des poids pour l’epoch 1')
    expect(appState.lastError).toBe('')
  })

  it('shows an error for a request no longer pending, or without a request, in lastError', async () => {
    const request = evaluate('test')
    const { requestId } = engine.ofType('evaluate')[0]
    engine.send({ type: 'evaluation', requestId, evaluation: { loss: 1, accuracy: 0.5, confusion: [], count: 2 } })
    await expect(request).resolves.toMatchObject({ accuracy: 0.5 })
    engine.send({ type: 'error', requestId, message: 'Aucun réseau' })
    expect(appState.lastError).toBe('Aucun réseau')
    engine.send({ type: 'error', message: 'Dataset MNIST pas encore chargé' })
    expect(appState.lastError).toBe('Dataset MNIST pas encore chargé')
  })

  it('ignores replies nobody waits for', () => {
    expect(() => engine.send({ type: 'loaded', requestId: 99, meta: meta('x') })).not.toThrow()
    expect(appState.lastError).toBe('')
  })
})

describe('MNIST actions', () => {
  it('loads host information; a status failure keeps the data directory', async () => {
    useHostAdapter(fakeHost({ mnistStatus: async () => Promise.reject('lecture impossible') }))
    await loadHostInfo()
    expect(appState.dataDir).toBe('/donnees')
    expect(appState.mnist.status).toBeNull()
    expect(appState.mnist.error).toBe('lecture impossible')
  })

  it('applies download events per file and clears the flag even on failure', async () => {
    const events: DownloadEvent[] = [
      { kind: 'skipped', key: 'train-images' },
      { kind: 'start', key: 'train-labels', url: 'https://a/x', total: 100 },
      { kind: 'progress', key: 'train-labels', received: 40, total: 100 },
      {
        kind: 'mirrorFailed',
        key: 'test-images',
        url: 'https://a/y',
        cause: 'http',
        message: 'le serveur a répondu HTTP 404 : fichier introuvable',
        detail: 'The requested URL returned error: 404',
        nextMirror: false,
      },
    ]
    useHostAdapter(
      fakeHost({
        mnistDownload: async (onEvent) => {
          events.forEach(onEvent)
          expect(appState.mnist.downloading).toBe(true)
          throw "test-images : aucun miroir n'a fourni un fichier intègre"
        },
      }),
    )
    appState.mnist.error = 'ancienne erreur'
    await downloadMnist()
    expect(appState.mnist.progress).toEqual({
      'train-images': { state: 'déjà présent', received: 0, total: null },
      'train-labels': { state: 'téléchargement', received: 40, total: 100, url: 'https://a/x' },
      'test-images': {
        state: 'échec miroir',
        received: 0,
        total: null,
        url: 'https://a/y',
        message: 'le serveur a répondu HTTP 404 : fichier introuvable',
        detail: 'The requested URL returned error: 404',
        nextMirror: false,
        onlyOffline: false,
      },
    })
    expect(appState.mnist.error).toBe("test-images : aucun miroir n'a fourni un fichier intègre")
    expect(appState.mnist.downloading).toBe(false)
    expect(appState.mnist.offline).toBe(false)
  })

  it('marks the download offline when every mirror of the failing file was out of reach', async () => {
    const offline = (nextMirror: boolean): DownloadEvent => ({
      kind: 'mirrorFailed',
      key: 'train-images',
      url: 'https://a/x',
      cause: 'offline',
      message: 'pas de connexion à Internet : nom du serveur introuvable',
      detail: 'Could not resolve host: a',
      nextMirror,
    })
    useHostAdapter(
      fakeHost({
        mnistDownload: async (onEvent) => {
          onEvent(offline(true))
          onEvent(offline(false))
          throw 'train-images-idx3-ubyte.gz : pas de connexion à Internet, aucun miroir n’a pu être joint'
        },
      }),
    )
    await downloadMnist()
    expect(appState.mnist.offline).toBe(true)
  })

  it('posts compact dataset copies once, then the user digits, and does nothing the second time', async () => {
    const read = mnistFiles()
    useHostAdapter(fakeHost({ mnistRead: read }))
    await Promise.all([loadMnist(), loadMnist()])
    await loadMnist()
    expect(read).toHaveBeenCalledTimes(4)
    const datasets = engine.ofType('datasets')
    expect(datasets).toHaveLength(1)
    const { train, test } = datasets[0]
    expect([train.name, train.count, test.name, test.count]).toEqual(['MNIST entraînement', 3, 'MNIST test', 2])
    // Exactly the element bytes, in their own buffers, not the received files with headers.
    expect([train.images.byteOffset, train.images.buffer.byteLength, test.labels.buffer.byteLength]).toEqual([
      0,
      3 * 784,
      2,
    ])
    expect(train.images.buffer).not.toBe(appState.train!.images.buffer)
    expect(Array.from(appState.train!.labels)).toEqual([1, 2, 3])
    expect(isReactive(appState.train)).toBe(false)
    // The data view's mean digits come with the decoding, worked out of the page's thread.
    expect(appState.trainMeans).toEqual(meanDigits(appState.train!))
    expect(appState.trainMeans).toHaveLength(10)
    expect(engine.posted.map((p) => p.message.type)).toEqual(['datasets', 'userDigits'])
    expect(appState.mnist.loading).toBe(false)
  })

  it('stores nothing after a decode failure and reads all four files again next time', async () => {
    const broken = mnistFiles({ 'test-labels': labelFile([4, 12]) })
    useHostAdapter(fakeHost({ mnistRead: broken }))
    await loadMnist()
    expect(appState.mnist.error).toBe('Étiquette invalide à l’index 1 : 12')
    expect([appState.train, appState.test]).toEqual([null, null])
    expect(engine.posted).toHaveLength(0)
    const fixed = mnistFiles()
    useHostAdapter(fakeHost({ mnistRead: fixed }))
    await loadMnist()
    expect(fixed).toHaveBeenCalledTimes(4)
    expect(appState.mnist.error).toBe('')
    expect(engine.ofType('datasets')).toHaveLength(1)
  })
})

describe('training actions', () => {
  it('setup clears history and the active model and sends a plain copy without empty fields', () => {
    appState.history.push({ batch: 1 } as never)
    appState.activeModel = { id: 'a', meta: meta('a') }
    const setup = {
      name: 'essai',
      subset: { limit: undefined },
      stopAfterBatches: undefined,
    } as unknown as TrainingSetup
    setupTraining(setup)
    expect(appState.history).toEqual([])
    expect(appState.activeModel).toBeNull()
    const sent = engine.ofType('setup')[0].setup
    expect(sent).toEqual({ name: 'essai', subset: {} })
    expect('stopAfterBatches' in sent).toBe(false)
    expect(sent).not.toBe(setup)
  })
})

describe('model actions', () => {
  it('saves: exports, stores the bytes, marks the model active and refreshes the list', async () => {
    const entry = { id: 'id-1', bytes: 8, meta: meta('m') }
    const host = fakeHost({ modelList: vi.fn(async () => [entry]) })
    useHostAdapter(host)
    const saving = saveModel('m')
    const exportMessage = engine.ofType('export')[0]
    expect(exportMessage).toMatchObject({ name: 'm', withCheckpoints: true })
    const bytes = new Uint8Array([1, 2, 3])
    engine.answerLast({ type: 'exported', bytes, meta: meta('m') })
    await expect(saving).resolves.toBe('id-1')
    expect(host.modelSave).toHaveBeenCalledWith(bytes)
    expect(appState.activeModel).toMatchObject({ id: 'id-1', meta: { name: 'm' } })
    expect(appState.models).toEqual([entry])
  })

  it('a failed store leaves the active model as it was and reaches the caller', async () => {
    appState.activeModel = { id: 'old', meta: meta('old') }
    useHostAdapter(fakeHost({ modelSave: async () => Promise.reject('modèle trop volumineux') }))
    const saving = saveModel('m', false)
    expect(engine.ofType('export')[0].withCheckpoints).toBe(false)
    engine.answerLast({ type: 'exported', bytes: new Uint8Array(4), meta: meta('m') })
    await expect(saving).rejects.toBe('modèle trop volumineux')
    expect(appState.activeModel?.id).toBe('old')
  })

  it('loads: moves the bytes to the engine, takes the stored history and the model as active', async () => {
    const bytes = new Uint8Array(16)
    useHostAdapter(fakeHost({ modelLoad: async () => bytes }))
    appState.history.push({ batch: 99 } as never)
    const loading = loadModel('m-1')
    await settle()
    const posted = engine.posted.find((p) => p.message.type === 'load')!
    expect(posted.transfer).toEqual([bytes.buffer])
    engine.answerLast({ type: 'loaded', meta: meta('stocké', [{ batch: 5 }, { batch: 10 }]) })
    await expect(loading).resolves.toMatchObject({ name: 'stocké' })
    expect(appState.history.map((p) => p.batch)).toEqual([5, 10])
    expect(appState.activeModel).toMatchObject({ id: 'm-1', meta: { name: 'stocké' } })
  })

  it('a failed load changes nothing', async () => {
    appState.history.push({ batch: 1 } as never)
    useHostAdapter(fakeHost())
    const loading = loadModel('m-1')
    await settle()
    engine.answerLast({ type: 'error', message: 'Taille des paramètres incohérente' })
    await expect(loading).rejects.toThrow('Taille des paramètres incohérente')
    expect(appState.history).toHaveLength(1)
    expect(appState.activeModel).toBeNull()
  })

  it('deleting the active model keeps its meta and forgets only its id', async () => {
    useHostAdapter(fakeHost())
    appState.activeModel = { id: 'a', meta: meta('réseau A') }
    await deleteModel('b')
    expect(appState.activeModel?.id).toBe('a')
    await deleteModel('a')
    expect(appState.activeModel).toEqual({ id: null, meta: meta('réseau A') })
  })

  it('a failed list keeps the old list and goes to lastError', async () => {
    appState.models = [{ id: 'x', bytes: 1, meta: meta('x') }]
    useHostAdapter(fakeHost({ modelList: async () => Promise.reject('lecture : accès refusé') }))
    await refreshModels()
    expect(appState.models.map((m) => m.id)).toEqual(['x'])
    expect(appState.lastError).toBe('lecture : accès refusé')
  })
})

describe('user digit actions', () => {
  const pixels = (n: number, value = 7) => new Array(n).fill(value)
  const lastUserDigits = () => engine.ofType('userDigits').at(-1)!

  it('keeps only well-formed records and sends them packed', async () => {
    const text = JSON.stringify([
      { id: 'a', label: 3, pixels: pixels(783), createdAt: 'x' },
      { id: 'b', label: 10, pixels: pixels(784), createdAt: 'x' },
      { id: 'c', label: 4, pixels: pixels(784, 200), createdAt: 'x' },
    ])
    useHostAdapter(fakeHost({ userDigitsLoad: async () => text }))
    await loadUserDigits()
    expect(appState.userDigits.map((d) => d.id)).toEqual(['c'])
    const { images, labels } = lastUserDigits()
    expect([images.length, labels.length, images[0], images[783], labels[0]]).toEqual([784, 1, 200, 200, 4])
    expect(engine.posted.at(-1)!.transfer).toEqual([images.buffer, labels.buffer])
  })

  it.each([
    ['text that is not JSON', '{pas du json', /JSON/],
    ['JSON that is not a list', '{"a":1}', /liste/],
  ])('%s sets lastError, keeps the list and still sends it', async (_, text, message) => {
    appState.userDigits = [{ id: 'x', label: 1, pixels: pixels(784), createdAt: 'x' }]
    useHostAdapter(fakeHost({ userDigitsLoad: async () => text }))
    await loadUserDigits()
    expect(appState.lastError).toMatch(message)
    expect(appState.userDigits).toHaveLength(1)
    expect(lastUserDigits().labels.length).toBe(1)
  })

  it('adds a digit with its id and date, saves the whole list compactly, then resends it', async () => {
    const host = fakeHost()
    useHostAdapter(host)
    await addUserDigit(8, Uint8Array.from(pixels(784, 255)))
    const digit = appState.userDigits[0]
    expect(digit.id).toMatch(/^\d+-[0-9a-z]{5}$/)
    expect(digit.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
    const saved = (host.userDigitsSave as ReturnType<typeof vi.fn>).mock.calls[0][0] as string
    expect(saved).not.toMatch(/\s/)
    expect(Object.keys(JSON.parse(saved)[0])).toEqual(['id', 'label', 'pixels', 'createdAt'])
    expect(lastUserDigits().labels[0]).toBe(8)
  })

  it('a refused save undoes the addition or the removal and does not tell the engine', async () => {
    useHostAdapter(fakeHost({ userDigitsSave: async () => Promise.reject('dataset utilisateur trop volumineux') }))
    appState.userDigits = [{ id: 'a', label: 1, pixels: pixels(784), createdAt: 'x' }]
    await expect(addUserDigit(2, pixels(784))).rejects.toBe('dataset utilisateur trop volumineux')
    expect(appState.userDigits.map((d) => d.id)).toEqual(['a'])
    await expect(removeUserDigit('a')).rejects.toBe('dataset utilisateur trop volumineux')
    expect(appState.userDigits.map((d) => d.id)).toEqual(['a'])
    expect(engine.ofType('userDigits')).toHaveLength(0)
  })

  it('removes every record with the id', async () => {
    useHostAdapter(fakeHost())
    appState.userDigits = ['a', 'b', 'a'].map((id) => ({ id, label: 1, pixels: pixels(784), createdAt: 'x' }))
    await removeUserDigit('a')
    expect(appState.userDigits.map((d) => d.id)).toEqual(['b'])
    expect(lastUserDigits().labels.length).toBe(1)
  })
})

describe('MNIST import', () => {
  const status = (ready: boolean): MnistStatus => ({ directory: '/donnees/mnist', ready, files: [] })
  const report = (ready: boolean): MnistImportReport => ({ folder: '/cle/mnist', files: [], status: status(ready) })

  it('keeps the report and the new status, then loads the datasets once all four are in place', async () => {
    const read = mnistFiles()
    useHostAdapter(fakeHost({ mnistImport: async () => report(true), mnistRead: read }))
    appState.mnist.status = status(false)
    appState.mnist.offline = true
    await importMnist()
    expect(appState.mnist.importReport).toEqual(report(true))
    expect(appState.mnist.status).toEqual(status(true))
    expect(appState.mnist.offline).toBe(false)
    expect(appState.mnist.importing).toBe(false)
    expect(read).toHaveBeenCalledTimes(4)
    expect(appState.train?.count).toBe(3)
  })

  it('loads nothing while files are still missing, and changes nothing when the choice is cancelled', async () => {
    const read = mnistFiles()
    let answer: MnistImportReport | null = report(false)
    useHostAdapter(fakeHost({ mnistImport: async () => answer, mnistRead: read }))
    await importMnist()
    expect(appState.mnist.status).toEqual(status(false))
    answer = null
    await importMnist()
    expect(appState.mnist.importReport).toEqual(report(false))
    expect(read).not.toHaveBeenCalled()
  })

  it('shows the host’s failure text and clears the flag', async () => {
    useHostAdapter(
      fakeHost({
        mnistImport: async () => {
          expect(appState.mnist.importing).toBe(true)
          throw 'dossier illisible : /cle : Permission denied'
        },
      }),
    )
    await importMnist()
    expect(appState.mnist.error).toBe('dossier illisible : /cle : Permission denied')
    expect(appState.mnist.importing).toBe(false)
  })
})
