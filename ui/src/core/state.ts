// The one observable application state and the holder of the engine's last snapshot. Kept in
// its own module so that the engine client can route snapshots into it without importing the
// actions (which import the client). Views import both from store.ts.
import { reactive, shallowRef } from 'vue'
import type {
  ActiveModel,
  CheckpointSet,
  Dataset,
  Evaluation,
  FileProgress,
  HistoryPoint,
  MnistImportReport,
  MnistKey,
  MnistStatus,
  ModelEntry,
  ModelMeta,
  Snapshot,
  UserDigit,
} from './types'

export interface MnistState {
  status: MnistStatus | null
  progress: Partial<Record<MnistKey, FileProgress>>
  downloading: boolean
  /** The last download failed because every mirror was out of reach. */
  offline: boolean
  importing: boolean
  /** What the last import from a folder found, took and refused. */
  importReport: MnistImportReport | null
  loading: boolean
  error: string
}

/** Checkpoint scores of one network on one set, filled as the engine answers. */
export interface CheckpointScores {
  network: number
  on: CheckpointSet
  byEpoch: Record<number, Evaluation>
}

export interface AppState {
  backendKind: string
  dataDir: string
  mnist: MnistState
  /** Decoded datasets, stored markRaw: 47 MB of bytes must never be proxied. */
  train: Dataset | null
  test: Dataset | null
  /** The ten mean digits of `train`, worked out with its decoding, off the page's thread. */
  trainMeans: Float32Array[] | null
  history: HistoryPoint[]
  models: ModelEntry[]
  activeModel: ActiveModel | null
  userDigits: UserDigit[]
  lastError: string
  /** Grows each time a setup or a load is sent: the engine's network may have changed. */
  networkSerial: number
  checkpointScores: CheckpointScores | null
  /** The saved model laid over the history view; kept across views, not across restarts. */
  comparison: { id: string; meta: ModelMeta } | null
}

export function initialAppState(backendKind: string): AppState {
  return {
    backendKind,
    dataDir: '',
    mnist: {
      status: null,
      progress: {},
      downloading: false,
      offline: false,
      importing: false,
      importReport: null,
      loading: false,
      error: '',
    },
    train: null,
    test: null,
    trainMeans: null,
    history: [],
    models: [],
    activeModel: null,
    userDigits: [],
    lastError: '',
    networkSerial: 0,
    checkpointScores: null,
    comparison: null,
  }
}

export const appState = reactive<AppState>(initialAppState(''))

/**
 * The engine's last snapshot, replaced whole on every message. A shallowRef: the snapshot
 * carries hundreds of thousands of numbers and arrives up to fifteen times a second.
 */
export const latestSnapshot = shallowRef<Snapshot | null>(null)
