// TypeScript mirrors of the records that cross the interface's boundaries: the engine's
// messages, the host's command results and the files they carry. Field names are the wire
// names; nothing here is behaviour.

/** Pixels of one image as the engine takes it (28 × 28): the network's input size. */
export const IMAGE_PIXELS = 784

/** Decoded image set: `images` is count × width × height bytes, `labels` count bytes 0–9. */
export interface Dataset {
  name: string
  count: number
  width: number
  height: number
  images: Uint8Array
  labels: Uint8Array
}

export type Activation = 'relu' | 'sigmoid'

export interface Architecture {
  inputSize: number
  hidden: number[]
  outputSize: number
  activation: Activation
}

export interface Encoding {
  width: number
  height: number
  scale: number
}

export interface TrainingConfig {
  learningRate: number
  momentum: number
  weightDecay: number
  batchSize: number
  epochs: number
  seed: number
  logEvery: number
}

export interface SubsetRecord {
  limit?: number
  classFractions?: number[]
  includeUserDigits?: boolean
}

export interface TrainingSetup {
  name: string
  architecture: Architecture
  config: TrainingConfig
  subset: SubsetRecord
  validationSize: number
  stopAfterBatches?: number
}

export type EngineStatus = 'idle' | 'running' | 'paused' | 'done'
export type RunMode = 'fast' | 'paced'
export type StepKind = 'phase' | 'sample' | 'batch' | 'epoch'

export type PhaseKind = 'select' | 'forward' | 'loss' | 'backward' | 'update' | 'done'
export interface Phase {
  kind: PhaseKind
  layer?: number
}

export interface HistoryPoint {
  epoch: number
  batch: number
  samplesSeen: number
  loss: number
  accuracy: number
  gradNorm: number[]
  tracked: number[]
  elapsedMs: number
}

export interface EpochRecord {
  epoch: number
  trainLoss: number
  trainAccuracy: number
  valLoss: number | null
  valAccuracy: number | null
  durationMs: number
}

export interface TrackedWeight {
  layer: number
  neuron: number
  input: number
}

export interface RunningRecord {
  loss: number
  accuracy: number
  seen: number
}

export interface CurrentSample {
  index: number
  label: number
  prediction: number
  confidence: number
  loss: number
  correct: boolean
  /** The sample's 784 bytes from the training dataset. */
  pixels: Uint8Array | number[]
}

export interface LayerValues {
  z: Float32Array
  a: Float32Array
  dz: Float32Array
}

export interface UpdateRecord {
  gradNorm: number[]
  maxWeightDelta: number[]
}

export interface FocusRequest {
  layer: number
  neuron: number
  input: number
}

export interface FocusRecord extends FocusRequest {
  weights: Float32Array
  bias: number
  gradAccum: Float32Array
  velocity: Float32Array
  contributions: Float32Array
}

export interface Snapshot {
  status: EngineStatus
  mode: RunMode
  setup: TrainingSetup | null
  phase: Phase
  epoch: number
  batch: number
  cursor: number
  inBatch: number
  epochSize: number
  batchesPerEpoch: number
  samplesSeen: number
  totalSamples: number
  elapsedMs: number
  imagesPerSecond: number
  running: RunningRecord
  current: CurrentSample | null
  input: Float32Array | null
  layers: LayerValues[]
  probabilities: Float32Array | null
  lastUpdate: UpdateRecord | null
  focus: FocusRecord | null
  newHistory: HistoryPoint[]
  epochs: EpochRecord[]
  tracked: TrackedWeight[]
  params: Float32Array | null
  checkpointEpochs: number[]
  sizes: number[]
  /** A picture the engine's worker painted from this snapshot, as the page asked it to. */
  paintedAhead?: PaintedAhead
}

export interface PaintedAhead {
  /** What the page asked the picture to be painted with. */
  settings: unknown
  bitmap: ImageBitmap
}

export interface Evaluation {
  loss: number
  accuracy: number
  /** confusion[label][prediction] counts, 10 × 10. */
  confusion: number[][]
  count: number
}

export type ImageSource =
  | { kind: 'pixels'; input: ArrayLike<number>; label: number | null }
  | { kind: 'test'; index: number }
  | { kind: 'train'; index: number }

export interface Inspection {
  label: number | null
  input: Float32Array
  z: Float32Array[]
  a: Float32Array[]
  probabilities: Float32Array
  prediction: number
  loss: number | null
  dz: Float32Array[]
  dInput: Float32Array
  saliency: Float32Array
}

export interface MisclassifiedItem {
  index: number
  label: number
  prediction: number
  confidence: number
}

/** Training record of a model file: the configuration, curves and test data of its run. */
export interface TrainingRecord {
  config: TrainingConfig
  dataset: string
  trainSamples: number
  validationSamples: number
  epochs: EpochRecord[]
  history: HistoryPoint[]
  tracked: TrackedWeight[]
  durationMs: number
}

export interface CheckpointEntry {
  epoch: number
  offset: number
}

/** Header of a model file. The model list leaves out `history` and `layout` when present. */
export interface ModelMeta {
  format: 'quorvane-model'
  version: number
  name: string
  createdAt: string
  architecture: Architecture
  encoding: Encoding
  training: TrainingRecord | null
  test: Evaluation
  parameterCount: number
  checkpoints: CheckpointEntry[]
  payloadBytes: number
}

export interface ModelEntry {
  id: string
  /** File size in bytes. */
  bytes: number
  meta: ModelMeta
}

export interface ActiveModel {
  id: string | null
  meta: ModelMeta
}

export interface UserDigit {
  id: string
  label: number
  /** 784 grey levels 0–255, row by row. */
  pixels: number[]
  createdAt: string
}

export type MnistKey = 'train-images' | 'train-labels' | 'test-images' | 'test-labels'

/** The MNIST folder holds each file as the mirrors' gzip archive or uncompressed. */
export type MnistForm = 'gzip' | 'uncompressed'

/** One file of the status: the form that settles its row (the gzip file unless said otherwise). */
export interface MnistFileStatus {
  key: MnistKey
  file: string
  present: boolean
  size: number
  expectedSize: number
  expectedSha256: string
  sha256: string | null
  verified: boolean
  form?: MnistForm
}

export interface MnistStatus {
  directory: string
  ready: boolean
  files: MnistFileStatus[]
}

export type DownloadEvent =
  | { kind: 'skipped'; key: MnistKey }
  | { kind: 'start'; key: MnistKey; url: string; total: number | null }
  | { kind: 'progress'; key: MnistKey; received: number; total: number | null }
  | { kind: 'verified'; key: MnistKey; sha256: string }
  | {
      kind: 'mirrorFailed'
      key: MnistKey
      url: string
      cause: DownloadFailureCause
      /** French, for the learner. */
      message: string
      /** The network library's or the system's own text. */
      detail: string
      nextMirror: boolean
    }

export type DownloadFailureCause =
  | 'offline'
  | 'refused'
  | 'timeout'
  | 'certificate'
  | 'http'
  | 'stalled'
  | 'interrupted'
  | 'disk'
  | 'size'
  | 'digest'
  | 'other'

export type FileProgressState = 'attente' | 'téléchargement' | 'vérifié' | 'déjà présent' | 'échec miroir'

export interface FileProgress {
  state: FileProgressState
  received: number
  total: number | null
  url?: string
  message?: string
  detail?: string
  /** Whether the host tries another mirror after the failure shown. */
  nextMirror?: boolean
  /** Every failed attempt for this file so far was for lack of a connection. */
  onlyOffline?: boolean
}

/** What an import from a folder did for one file. */
export interface MnistImportRow {
  key: MnistKey
  /** present: already intact, not searched; refused: found, none accepted; missing: none found. */
  outcome: 'imported' | 'present' | 'refused' | 'missing'
  form: MnistForm | null
  source: string | null
  refused: { source: string; reason: string }[]
}

export interface MnistImportReport {
  folder: string
  files: MnistImportRow[]
  /** The MNIST folder's status after the import. */
  status: MnistStatus
}

// ---- Engine protocol ----

export type EngineInbound =
  | { type: 'datasets'; train: Dataset; test: Dataset }
  | { type: 'userDigits'; images: Uint8Array; labels: Uint8Array }
  | { type: 'setup'; setup: TrainingSetup }
  | { type: 'run'; mode: RunMode; imagesPerSecond: number }
  | { type: 'pause' }
  | { type: 'step'; kind: StepKind }
  | { type: 'focus'; focus: FocusRequest }
  | { type: 'evaluate'; requestId: number; on: EvaluationTarget }
  | { type: 'inspect'; requestId: number; source: ImageSource }
  | { type: 'misclassified'; requestId: number; limit: number }
  | { type: 'checkpoint'; requestId: number; epoch: number }
  | { type: 'evaluateCheckpoint'; requestId: number; epoch: number; on: CheckpointSet; misclassified?: boolean }
  | { type: 'export'; requestId: number; name: string; withCheckpoints: boolean }
  | { type: 'load'; requestId: number; bytes: Uint8Array }
  /** Paint each snapshot's picture with these settings and send it along (null: stop). */
  | { type: 'paintAhead'; settings: unknown }

export type EvaluationTarget = 'test' | 'validation' | 'user'

/** The images a checkpoint is scored on: the setup's validation images, or the test set. */
export type CheckpointSet = 'validation' | 'test'

export type EngineOutbound =
  | { type: 'ready'; trainCount: number; testCount: number }
  | { type: 'snapshot'; snapshot: Snapshot }
  | { type: 'evaluation'; requestId: number; evaluation: Evaluation }
  | { type: 'inspection'; requestId: number; inspection: Inspection }
  | { type: 'misclassifiedList'; requestId: number; items: MisclassifiedItem[] }
  | { type: 'checkpointParams'; requestId: number; params: Float32Array; epoch: number }
  | {
      type: 'checkpointEvaluation'
      requestId: number
      epoch: number
      on: CheckpointSet
      evaluation: Evaluation
      /** Only when asked for: the misclassified images, indices into the scored dataset. */
      items?: MisclassifiedItem[]
    }
  | { type: 'exported'; requestId: number; bytes: Uint8Array; meta: ModelMeta }
  | { type: 'loaded'; requestId: number; meta: ModelMeta }
  | { type: 'error'; requestId?: number; message: string }

/** Any reply to a numbered request (everything the engine sends with a `requestId`). */
export type EngineReply = Extract<EngineOutbound, { requestId: number }>
