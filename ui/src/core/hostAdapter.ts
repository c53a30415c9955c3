// The host adapter: one operation per host command. Inside the desktop window the command
// bridge is present and every operation is a command call; in a plain browser (development
// mode) the same operations are served by the development server and the page's own storage.
import { importPickedFiles, statusWithKept, type KeptFiles, type PickedFile } from './browserImport'
import { fetchOffThread } from './fetchOffThread'
import { gunzipInPage } from './gunzip'
import { inflateOffThread } from './inflateOffThread'
import { MNIST_CATALOGUE, MNIST_KEYS } from './mnistCatalogue'
import type { DownloadEvent, MnistImportReport, MnistKey, MnistStatus, ModelEntry, ModelMeta } from './types'

export interface QuorvaneBridge {
  /** `fetchWith` fetches the call instead of the page's own fetch (a worker, for large answers). */
  invoke(
    command: string,
    args?: Record<string, unknown> | Uint8Array | ArrayBuffer,
    fetchWith?: (url: string, init: RequestInit) => Promise<unknown>,
  ): Promise<unknown>
  channel(onMessage: (message: unknown) => void): object
}

export interface HostAdapter {
  kind: string
  dataLocation(): Promise<string>
  mnistStatus(): Promise<MnistStatus>
  mnistDownload(onEvent: (event: DownloadEvent) => void): Promise<MnistStatus>
  mnistRead(key: MnistKey): Promise<Uint8Array>
  /** Asks the learner for a folder and imports the MNIST files found there; null when cancelled. */
  mnistImport(): Promise<MnistImportReport | null>
  modelSave(bytes: Uint8Array): Promise<string>
  modelList(): Promise<ModelEntry[]>
  modelLoad(id: string): Promise<Uint8Array>
  modelDelete(id: string): Promise<void>
  /** Writes the stored model where the learner chooses; the file written, or null when cancelled. */
  modelExport(id: string): Promise<string | null>
  /** The same as an ONNX model. */
  modelExportOnnx(id: string): Promise<string | null>
  /** Stores a model file the learner chooses under a new id; that id, or null when cancelled. */
  modelImport(): Promise<string | null>
  userDigitsLoad(): Promise<string>
  userDigitsSave(json: string): Promise<void>
}

export const MNIST_FILE_NAMES: Readonly<Record<MnistKey, string>> = Object.fromEntries(
  MNIST_CATALOGUE.map((row) => [row.key, row.file]),
) as Record<MnistKey, string>

export const HOST_KIND = 'hote'
export const BROWSER_KIND = 'navigateur'
export const BROWSER_DATA_DIR = '(navigateur de développement)'
export const USER_DIGITS_STORAGE_KEY = 'quorvane-user-digits'

function asBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value
  if (value instanceof ArrayBuffer) return new Uint8Array(value)
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength)
  throw new Error('Réponse binaire attendue de l’hôte')
}

function textOrNull(value: unknown): string | null {
  return value === null || value === undefined ? null : String(value)
}

/** `fetchLarge` fetches the MNIST files, tens of megabytes each, away from the page's thread. */
export function createBridgeAdapter(
  bridge: QuorvaneBridge,
  fetchLarge: (url: string, init: RequestInit) => Promise<unknown> = fetchOffThread,
): HostAdapter {
  return {
    kind: HOST_KIND,
    dataLocation: async () => String(await bridge.invoke('data_location')),
    mnistStatus: async () => (await bridge.invoke('mnist_status')) as MnistStatus,
    mnistDownload: async (onEvent) => {
      const channel = bridge.channel((message) => onEvent(message as DownloadEvent))
      return (await bridge.invoke('mnist_download', { onEvent: channel })) as MnistStatus
    },
    mnistRead: async (key) => asBytes(await bridge.invoke('mnist_read', { key }, fetchLarge)),
    mnistImport: async () => ((await bridge.invoke('mnist_import')) as MnistImportReport | null) ?? null,
    modelSave: async (bytes) => String(await bridge.invoke('model_save', bytes)),
    modelList: async () => (await bridge.invoke('model_list')) as ModelEntry[],
    modelLoad: async (id) => asBytes(await bridge.invoke('model_load', { id })),
    modelDelete: async (id) => {
      await bridge.invoke('model_delete', { id })
    },
    // The host opens its own dialogs: the page names a stored model, never a path.
    modelExport: async (id) => textOrNull(await bridge.invoke('model_export', { id })),
    modelExportOnnx: async (id) => textOrNull(await bridge.invoke('model_export_onnx', { id })),
    modelImport: async () => textOrNull(await bridge.invoke('model_import')),
    userDigitsLoad: async () => String(await bridge.invoke('user_digits_load')),
    userDigitsSave: async (json) => {
      await bridge.invoke('user_digits_save', { json })
    },
  }
}

/** What browser development mode needs from the page; tests hand in fakes. */
export interface BrowserServices {
  fetch: typeof fetch
  storage: Pick<Storage, 'getItem' | 'setItem'> | null
  now: () => number
  /** Throws ContentTooLarge as soon as the content would pass maxOutput bytes. */
  gunzip: (compressed: Uint8Array, maxOutput: number) => Promise<Uint8Array>
  /**
   * The content of a gzip file fetched from an address, or given (given bytes are moved: pass a
   * copy to keep them); null when the address answers with a failure or nothing at all.
   */
  inflate: (source: string | Uint8Array) => Promise<Uint8Array | null>
  sha256: (bytes: Uint8Array) => Promise<string>
  /** The files of a folder the learner picks (the folder and what it holds); null when cancelled. */
  pickFolder: () => Promise<PickedFile[] | null>
  /** The bytes of one model file the learner picks; null when cancelled. */
  pickModelFile: () => Promise<Uint8Array | null>
  /** Hands the bytes to the browser as a download named `name`. */
  download: (name: string, bytes: Uint8Array) => void
}

export const ONNX_IN_BROWSER_TEXT = 'L’export ONNX n’existe que dans l’application de bureau.'

const DEV_STATUS_HINT =
  'Mode navigateur : le serveur de développement ne fournit pas l’état de MNIST. ' +
  'Lancez « make dev » (il sert build/dev-mnist, créé par « make dev-data ») ' +
  'ou définissez QUORVANE_MNIST_DIR sur le dossier des quatre fichiers MNIST .gz.'

export async function sha256InPage(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as BufferSource))
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('')
}

/** The page's folder input; it must be opened while the click that asked for it is still being handled. */
export function pickFolderInPage(): Promise<PickedFile[] | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input')
    input.type = 'file'
    input.webkitdirectory = true
    input.addEventListener('change', () =>
      resolve(
        Array.from(input.files ?? [], (file) => ({
          path: file.webkitRelativePath || file.name,
          size: file.size,
          bytes: async () => new Uint8Array(await file.arrayBuffer()),
        })),
      ),
    )
    input.addEventListener('cancel', () => resolve(null))
    input.click()
  })
}

/** The page's file input for one model file; opened while the click that asked for it is handled. */
export function pickModelFileInPage(): Promise<Uint8Array | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input')
    input.type = 'file'
    input.accept = '.qvmodel'
    input.addEventListener('change', () => {
      const file = input.files?.[0]
      if (!file) resolve(null)
      else void file.arrayBuffer().then((buffer) => resolve(new Uint8Array(buffer)))
    })
    input.addEventListener('cancel', () => resolve(null))
    input.click()
  })
}

export function downloadInPage(name: string, bytes: Uint8Array): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/octet-stream' }))
  const link = document.createElement('a')
  link.href = url
  link.download = name
  link.click()
  // The download has started from the URL by then; a later tick releases it.
  setTimeout(() => URL.revokeObjectURL(url), 0)
}

/** Reads a model file's header the way the host's store lists it: without history and layout. */
function parseModelHeader(bytes: Uint8Array): ModelMeta {
  if (bytes.length < 4) throw new Error('conteneur tronqué')
  const headerLength = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(0, true)
  if (4 + headerLength > bytes.length) throw new Error('métadonnées tronquées')
  const text = new TextDecoder().decode(bytes.subarray(4, 4 + headerLength))
  let header: unknown
  try {
    header = JSON.parse(text)
  } catch (error) {
    throw new Error(`JSON invalide : ${(error as Error).message}`)
  }
  if (!header || typeof header !== 'object' || (header as { format?: unknown }).format !== 'quorvane-model') {
    throw new Error("ce fichier n'est pas un modèle Quorvane")
  }
  return header as ModelMeta
}

function listedMeta(meta: ModelMeta): ModelMeta {
  const { history: _history, layout: _layout, ...rest } = meta as ModelMeta & { history?: unknown; layout?: unknown }
  return rest as ModelMeta
}

export function createBrowserAdapter(services: BrowserServices): HostAdapter {
  const models = new Map<string, { bytes: Uint8Array; meta: ModelMeta }>()
  // Imported MNIST files, kept in memory like the models.
  const kept: KeptFiles = {}
  let lastIdTime = 0

  /** Checks the bytes as the host's store would, then keeps a private copy under a new id. */
  function keep(bytes: Uint8Array): string {
    const meta = parseModelHeader(bytes)
    // Two models stored in the same millisecond must not overwrite each other.
    const time = Math.max(services.now(), lastIdTime + 1)
    lastIdTime = time
    const id = `${time}-dev`
    models.set(id, { bytes: bytes.slice(), meta })
    return id
  }

  async function mnistStatus(): Promise<MnistStatus> {
    if (Object.keys(kept).length === 0) return serverStatus()
    return statusWithKept(await serverStatus().catch(() => null), kept, BROWSER_DATA_DIR)
  }

  async function serverStatus(): Promise<MnistStatus> {
    let response: Response
    try {
      response = await services.fetch('/__dev/mnist/status')
    } catch {
      throw new Error(DEV_STATUS_HINT)
    }
    if (!response.ok) throw new Error(DEV_STATUS_HINT)
    return (await response.json()) as MnistStatus
  }

  return {
    kind: BROWSER_KIND,
    dataLocation: async () => BROWSER_DATA_DIR,
    mnistStatus,
    mnistDownload: async (onEvent) => {
      for (const key of MNIST_KEYS) onEvent({ kind: 'skipped', key })
      return mnistStatus()
    },
    mnistRead: async (key) => {
      const imported = kept[key]
      const name = MNIST_FILE_NAMES[key]
      if (imported && imported.form !== 'gzip') return imported.bytes.slice()
      // A kept file is read again on the next load: the inflater gets a copy to move.
      const content = await services.inflate(imported ? imported.bytes.slice() : `/__dev/mnist/file/${name}`)
      if (!content) throw new Error(`${name} introuvable`)
      return content
    },
    mnistImport: async () => {
      const files = await services.pickFolder()
      if (!files) return null
      const before = await mnistStatus().catch(() => null)
      const intact = (key: MnistKey) => before?.files.find((file) => file.key === key)?.verified === true
      const rows = await importPickedFiles(files, intact, kept, services)
      const folder = files[0]?.path.split('/')[0] ?? ''
      return { folder, files: rows, status: await mnistStatus() }
    },
    modelSave: async (bytes) => keep(bytes),
    modelList: async () =>
      [...models.entries()]
        .map(([id, kept]) => ({ id, bytes: kept.bytes.length, meta: listedMeta(kept.meta) }))
        .sort((a, b) => (a.id < b.id ? 1 : a.id > b.id ? -1 : 0)),
    modelLoad: async (id) => {
      const kept = models.get(id)
      if (!kept) throw new Error('Modèle introuvable')
      return kept.bytes.slice()
    },
    modelDelete: async (id) => {
      models.delete(id)
    },
    modelExport: async (id) => {
      const kept = models.get(id)
      if (!kept) throw new Error('Modèle introuvable')
      const name = `${kept.meta.name}.qvmodel`
      services.download(name, kept.bytes.slice())
      return name
    },
    modelExportOnnx: async () => {
      throw new Error(ONNX_IN_BROWSER_TEXT)
    },
    modelImport: async () => {
      const bytes = await services.pickModelFile()
      return bytes ? keep(bytes) : null
    },
    userDigitsLoad: async () => {
      try {
        return services.storage?.getItem(USER_DIGITS_STORAGE_KEY) ?? '[]'
      } catch {
        return '[]'
      }
    },
    userDigitsSave: async (json) => {
      try {
        services.storage?.setItem(USER_DIGITS_STORAGE_KEY, json)
      } catch {
        // A full or forbidden storage only loses the browser copy; the list stays in memory.
      }
    },
  }
}

function pageStorage(): BrowserServices['storage'] {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage
  } catch {
    return null
  }
}

/** Chosen once, when the code loads: the bridge's presence means we run in the desktop window. */
export function chooseHostAdapter(): HostAdapter {
  const bridge = (globalThis as { __QUORVANE_BRIDGE__?: QuorvaneBridge }).__QUORVANE_BRIDGE__
  if (bridge) return createBridgeAdapter(bridge)
  return createBrowserAdapter({
    fetch: (...args) => fetch(...args),
    storage: pageStorage(),
    now: () => Date.now(),
    gunzip: gunzipInPage,
    inflate: inflateOffThread,
    sha256: sha256InPage,
    pickFolder: pickFolderInPage,
    pickModelFile: pickModelFileInPage,
    download: downloadInPage,
  })
}

export const hostAdapter: HostAdapter = chooseHostAdapter()
