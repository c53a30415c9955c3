// The store: the application state, the engine's last snapshot and every action. Views read
// appState and latestSnapshot and change things only through these functions.
import { markRaw } from 'vue'
import { appState } from './state'
import { engineRequest, errorText, postToEngine } from './engineClient'
import { hostAdapter, type HostAdapter } from './hostAdapter'
import { buffersOf, datasetArrays } from './mnistDecode'
import { decodeMnistOffThread } from './mnistDecoder'
import { reviveDivergedLosses } from './modelMeta'
import { applyDownloadEvent, failedForLackOfConnection } from './progress'
import type {
  CheckpointSet,
  DownloadEvent,
  Evaluation,
  EvaluationTarget,
  FocusRequest,
  ImageSource,
  Inspection,
  MisclassifiedItem,
  ModelEntry,
  ModelMeta,
  EngineReply,
  RunMode,
  StepKind,
  TrainingSetup,
  UserDigit,
} from './types'
import { IMAGE_PIXELS } from './types'

export { appState, latestSnapshot } from './state'
export { onPaintedAhead, onSnapshot, errorText } from './engineClient'

let host: HostAdapter = hostAdapter
appState.backendKind = host.kind

/** Replaces the host adapter (tests use a fake one). */
export function useHostAdapter(adapter: HostAdapter): void {
  host = adapter
  appState.backendKind = adapter.kind
}

// ---- Host information and MNIST ----

export async function loadHostInfo(): Promise<void> {
  try {
    appState.dataDir = await host.dataLocation()
    appState.mnist.status = await host.mnistStatus()
  } catch (error) {
    appState.mnist.error = errorText(error)
  }
}

export async function downloadMnist(): Promise<void> {
  const mnist = appState.mnist
  mnist.downloading = true
  mnist.offline = false
  mnist.error = ''
  mnist.progress = {}
  const onEvent = (event: DownloadEvent) => {
    mnist.progress[event.key] = applyDownloadEvent(mnist.progress[event.key], event)
  }
  try {
    mnist.status = await host.mnistDownload(onEvent)
  } catch (error) {
    mnist.error = errorText(error)
    mnist.offline = failedForLackOfConnection(mnist.progress)
  } finally {
    mnist.downloading = false
  }
}

/**
 * Imports the MNIST files from a folder the learner picks, then loads them when all four are in
 * place. Nothing changes when the choice is cancelled.
 */
export async function importMnist(): Promise<void> {
  const mnist = appState.mnist
  if (mnist.importing || mnist.downloading) return
  mnist.importing = true
  mnist.error = ''
  try {
    const report = await host.mnistImport()
    if (report) {
      mnist.importReport = report
      mnist.status = report.status
      mnist.offline = false
    }
  } catch (error) {
    mnist.error = errorText(error)
  } finally {
    mnist.importing = false
  }
  if (mnist.status?.ready) await loadMnist()
}

let mnistLoad: Promise<void> | null = null

/** Reads, decodes and sends the two datasets; does nothing once both are held. */
export function loadMnist(): Promise<void> {
  if (appState.train && appState.test) return Promise.resolve()
  // A second call while the first still reads (start-up and a click) joins it rather than
  // sending the datasets twice.
  if (!mnistLoad) mnistLoad = readAndSendMnist().finally(() => (mnistLoad = null))
  return mnistLoad
}

async function readAndSendMnist(): Promise<void> {
  const mnist = appState.mnist
  mnist.loading = true
  mnist.error = ''
  try {
    const [trainImages, trainLabels, testImages, testLabels] = await Promise.all([
      host.mnistRead('train-images'),
      host.mnistRead('train-labels'),
      host.mnistRead('test-images'),
      host.mnistRead('test-labels'),
    ])
    const { train, test, engineTrain, engineTest, trainMeans } = await decodeMnistOffThread({
      trainImages,
      trainLabels,
      testImages,
      testLabels,
    })
    appState.train = markRaw(train)
    appState.test = markRaw(test)
    appState.trainMeans = markRaw(trainMeans)
    // The engine gets exactly the image and label bytes, not the received buffers with their
    // headers. The copies are fresh, so moving them costs nothing and keeps ours intact.
    postToEngine(
      { type: 'datasets', train: engineTrain, test: engineTest },
      buffersOf(datasetArrays(engineTrain, engineTest)),
    )
    sendUserDigits()
  } catch (error) {
    mnist.error = errorText(error)
  } finally {
    mnist.loading = false
  }
}

// ---- Training ----

export function setupTraining(setup: TrainingSetup): void {
  appState.history = []
  appState.activeModel = null
  appState.networkSerial++
  // Through JSON: a plain copy of whatever reactive object the view built, without undefined fields.
  postToEngine({ type: 'setup', setup: JSON.parse(JSON.stringify(setup)) as TrainingSetup })
}

export function runTraining(mode: RunMode, imagesPerSecond = 5): void {
  postToEngine({ type: 'run', mode, imagesPerSecond })
}

export function pauseTraining(): void {
  postToEngine({ type: 'pause' })
}

export function stepTraining(kind: StepKind): void {
  postToEngine({ type: 'step', kind })
}

/**
 * Has the engine's worker paint the diagram's foreground of each snapshot with these settings and
 * send it with the snapshot (see onPaintedAhead); null stops it.
 */
export function paintAhead(settings: unknown): void {
  postToEngine({ type: 'paintAhead', settings })
}

export function setFocus(focus: FocusRequest): void {
  postToEngine({ type: 'focus', focus: { layer: focus.layer, neuron: focus.neuron, input: focus.input } })
}

// ---- Requests ----

export async function evaluate(on: EvaluationTarget): Promise<Evaluation> {
  const reply = await engineRequest<{ type: 'evaluation'; requestId: number; evaluation: Evaluation }>((requestId) => ({
    type: 'evaluate',
    requestId,
    on,
  }))
  return reply.evaluation
}

/** A plain copy of the source: a reactive proxy cannot cross to the worker. */
function plainSource(source: ImageSource): ImageSource {
  if (source.kind === 'pixels') return { kind: 'pixels', input: Array.from(source.input), label: source.label }
  return { kind: source.kind, index: source.index } as ImageSource
}

export async function inspect(source: ImageSource): Promise<Inspection> {
  const reply = await engineRequest<{ type: 'inspection'; requestId: number; inspection: Inspection }>((requestId) => ({
    type: 'inspect',
    requestId,
    source: plainSource(source),
  }))
  return markRaw(reply.inspection)
}

export async function listMisclassified(limit = 200): Promise<MisclassifiedItem[]> {
  const reply = await engineRequest<{ type: 'misclassifiedList'; requestId: number; items: MisclassifiedItem[] }>(
    (requestId) => ({ type: 'misclassified', requestId, limit }),
  )
  return reply.items
}

export async function fetchCheckpoint(epoch: number): Promise<Float32Array> {
  const reply = await engineRequest<{
    type: 'checkpointParams'
    requestId: number
    params: Float32Array
    epoch: number
  }>((requestId) => ({ type: 'checkpoint', requestId, epoch }))
  return markRaw(reply.params)
}

type CheckpointEvaluationReply = Extract<EngineReply, { type: 'checkpointEvaluation' }>

function evaluateCheckpoint(epoch: number, on: CheckpointSet, misclassified: boolean) {
  return engineRequest<CheckpointEvaluationReply>((requestId) => ({
    type: 'evaluateCheckpoint',
    requestId,
    epoch,
    on,
    misclassified,
  }))
}

/**
 * A checkpoint's score on a set, kept per network: asked of the engine once, then read from
 * appState.checkpointScores. A reply that arrives after the network changed is not kept.
 */
export async function scoreCheckpoint(epoch: number, on: CheckpointSet): Promise<Evaluation> {
  const network = appState.networkSerial
  const cached = appState.checkpointScores
  const mine = cached && cached.network === network && cached.on === on ? cached : null
  if (mine?.byEpoch[epoch]) return mine.byEpoch[epoch]
  const reply = await evaluateCheckpoint(epoch, on, false)
  const evaluation = markRaw(reply.evaluation)
  if (appState.networkSerial === network) {
    const current = appState.checkpointScores
    if (current && current.network === network && current.on === on) current.byEpoch[epoch] = evaluation
    else appState.checkpointScores = { network, on, byEpoch: { [epoch]: evaluation } }
  }
  return evaluation
}

/** The misclassified images of a checkpoint on a set, as indices into that set's dataset. */
export async function listCheckpointMisclassified(epoch: number, on: CheckpointSet): Promise<MisclassifiedItem[]> {
  const reply = await evaluateCheckpoint(epoch, on, true)
  return markRaw(reply.items ?? [])
}

// ---- Comparison with a saved model ----

/** Lays the saved model `id` of the list over the history view. */
export function compareWith(id: string): void {
  const entry = appState.models.find((model) => model.id === id)
  if (entry) appState.comparison = { id, meta: markRaw(entry.meta) }
}

export function clearComparison(): void {
  appState.comparison = null
}

// ---- Models ----

export async function refreshModels(): Promise<void> {
  try {
    appState.models = (await host.modelList()).map((entry) => ({ ...entry, meta: reviveDivergedLosses(entry.meta) }))
  } catch (error) {
    appState.lastError = errorText(error)
  }
}

export async function saveModel(name: string, withCheckpoints = true): Promise<string> {
  const reply = await engineRequest<{ type: 'exported'; requestId: number; bytes: Uint8Array; meta: ModelMeta }>(
    (requestId) => ({ type: 'export', requestId, name, withCheckpoints }),
  )
  const id = await host.modelSave(reply.bytes)
  appState.activeModel = { id, meta: markRaw(reviveDivergedLosses(reply.meta)) }
  await refreshModels()
  return id
}

export async function loadModel(id: string): Promise<ModelMeta> {
  const bytes = await host.modelLoad(id)
  // Replies sent after the load come from the loaded network (a refused file changes nothing,
  // and then only the cached checkpoint scores are asked for again).
  appState.networkSerial++
  const reply = await engineRequest<{ type: 'loaded'; requestId: number; meta: ModelMeta }>(
    (requestId) => ({ type: 'load', requestId, bytes }),
    [bytes.buffer as ArrayBuffer],
  )
  const meta = reviveDivergedLosses(reply.meta)
  appState.history = (meta.training?.history ?? []).map((point) => markRaw({ ...point }))
  appState.activeModel = { id, meta: markRaw(meta) }
  return meta
}

export async function deleteModel(id: string): Promise<void> {
  await host.modelDelete(id)
  const active = appState.activeModel
  // The engine still holds that network: keep what it is, forget only where it was stored.
  if (active && active.id === id) appState.activeModel = { id: null, meta: active.meta }
  await refreshModels()
}

/** Writes the stored model `id` where the learner chooses; the file written, or null when cancelled. */
export function exportModel(id: string): Promise<string | null> {
  return host.modelExport(id)
}

export function exportModelOnnx(id: string): Promise<string | null> {
  return host.modelExportOnnx(id)
}

/** Stores a model file the learner chooses under a new id and lists it; its entry, or null when cancelled. */
export async function importModel(): Promise<ModelEntry | null> {
  const id = await host.modelImport()
  if (id === null) return null
  await refreshModels()
  return appState.models.find((model) => model.id === id) ?? null
}

// ---- User digits ----

function isUserDigit(value: unknown): value is UserDigit {
  if (!value || typeof value !== 'object') return false
  const record = value as { label?: unknown; pixels?: unknown }
  return (
    Number.isInteger(record.label) &&
    (record.label as number) >= 0 &&
    (record.label as number) <= 9 &&
    Array.isArray(record.pixels) &&
    record.pixels.length === IMAGE_PIXELS &&
    record.pixels.every((p) => typeof p === 'number' && Number.isFinite(p))
  )
}

export async function loadUserDigits(): Promise<void> {
  try {
    const parsed: unknown = JSON.parse(await host.userDigitsLoad())
    if (!Array.isArray(parsed)) throw new Error('Le fichier des chiffres dessinés n’est pas une liste')
    appState.userDigits = parsed.filter(isUserDigit).map((digit) => ({ ...digit, pixels: markRaw(digit.pixels) }))
  } catch (error) {
    appState.lastError = errorText(error)
  } finally {
    sendUserDigits()
  }
}

function randomSuffix(): string {
  let suffix = ''
  for (let i = 0; i < 5; i++) suffix += Math.floor(Math.random() * 36).toString(36)
  return suffix
}

export async function addUserDigit(label: number, pixels: ArrayLike<number>): Promise<void> {
  const now = new Date()
  const before = appState.userDigits.slice()
  appState.userDigits.push({
    id: `${now.getTime()}-${randomSuffix()}`,
    label,
    pixels: markRaw(Array.from(pixels, Number)),
    createdAt: now.toISOString(),
  })
  await saveOrRestore(before)
}

export async function removeUserDigit(id: string): Promise<void> {
  const list = appState.userDigits
  const before = list.slice()
  for (let i = list.length - 1; i >= 0; i--) if (list[i].id === id) list.splice(i, 1)
  await saveOrRestore(before)
}

// A change the host refused is undone, so the list shown is always the list stored: otherwise
// a retried filing would add the same drawing twice, and a refused deletion would look done.
async function saveOrRestore(before: UserDigit[]): Promise<void> {
  try {
    await saveUserDigits()
  } catch (error) {
    appState.userDigits.splice(0, appState.userDigits.length, ...before)
    throw error
  }
}

/** Stores the whole list; only a list the host accepted is sent to the engine. */
export async function saveUserDigits(): Promise<void> {
  await host.userDigitsSave(JSON.stringify(appState.userDigits))
  sendUserDigits()
}

/** Packs the digits as n × 784 image bytes and n label bytes, moved to the engine. */
export function sendUserDigits(): void {
  const digits = appState.userDigits
  const images = new Uint8Array(digits.length * IMAGE_PIXELS)
  const labels = new Uint8Array(digits.length)
  digits.forEach((digit, i) => {
    // Clamped and rounded: a stored value outside 0–255 must not wrap around in a byte.
    for (let p = 0; p < IMAGE_PIXELS; p++)
      images[i * IMAGE_PIXELS + p] = Math.min(255, Math.max(0, Math.round(digit.pixels[p])))
    labels[i] = digit.label
  })
  postToEngine({ type: 'userDigits', images, labels }, [images.buffer, labels.buffer])
}
