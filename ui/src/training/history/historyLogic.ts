// What the history view replays and how: its sources (live network or loaded model), the six
// charts, the names of the tracked weights, and the choice of the two compared epochs.
import { formatPercent } from '@/core/format'
import type { EpochRecord, HistoryPoint, ModelMeta, Snapshot, TrackedWeight } from '@/core/types'
import type { ChartSeries } from '@/shared/lineChartLayout'

export const SERIES_COLOURS = ['#38bdf8', '#f97316', '#fbbf24', '#a78bfa', '#34d399', '#f472b6', '#facc15', '#94a3b8']

export interface HistorySources {
  epochs: EpochRecord[]
  tracked: TrackedWeight[]
  history: readonly HistoryPoint[]
  sizes: number[]
  checkpoints: number[]
  imagesPerEpoch: number
  hasData: boolean
}

/** The live snapshot wins over the loaded model's stored record, field by field. */
export function historySources(
  snapshot: Snapshot | null,
  activeMeta: ModelMeta | null | undefined,
  history: readonly HistoryPoint[],
): HistorySources {
  const stored = activeMeta?.training ?? null
  const epochs = snapshot?.epochs.length ? snapshot.epochs : (stored?.epochs ?? [])
  const tracked = snapshot?.tracked.length ? snapshot.tracked : (stored?.tracked ?? [])
  const imagesPerEpoch = snapshot?.epochSize ? snapshot.epochSize : (stored?.trainSamples ?? 0)
  return {
    epochs,
    tracked,
    history,
    sizes: snapshot?.sizes ?? [],
    checkpoints: snapshot?.checkpointEpochs ?? [],
    imagesPerEpoch,
    hasData: epochs.length > 0 || history.length > 0,
  }
}

function shortLayerName(t: number, layerCount: number): string {
  return t === layerCount - 1 ? 'sortie' : `c${t + 1}`
}

/** "c1 n5 ← pixel (3, 12)" or "sortie n2 ← c2 n17". */
export function trackedWeightName(weight: TrackedWeight, sizeCount: number): string {
  const layerCount = Math.max(sizeCount - 1, 1)
  const source =
    weight.layer === 0
      ? `pixel (${weight.input % 28}, ${Math.floor(weight.input / 28)})`
      : `${shortLayerName(weight.layer - 1, layerCount)} n${weight.input}`
  return `${shortLayerName(weight.layer, layerCount)} n${weight.neuron} ← ${source}`
}

export interface HistoryCharts {
  lossEpoch: ChartSeries[]
  accuracyEpoch: ChartSeries[]
  lossImages: ChartSeries[]
  accuracyImages: ChartSeries[]
  gradients: ChartSeries[]
  tracked: ChartSeries[]
}

export function historyCharts(sources: HistorySources): HistoryCharts {
  const { epochs, history, tracked, sizes } = sources
  const atEpoch = (pick: (e: EpochRecord) => number | null) =>
    epochs.flatMap((e) => {
      const y = pick(e)
      return y === null ? [] : [{ x: e.epoch + 1, y }]
    })
  const atImages = (pick: (p: HistoryPoint) => number) => history.map((p) => ({ x: p.samplesSeen / 1000, y: pick(p) }))
  const gradCount = history[0]?.gradNorm.length ?? 0
  return {
    lossEpoch: [
      { name: 'loss entraînement', color: '#38bdf8', dots: true, points: atEpoch((e) => e.trainLoss) },
      { name: 'loss validation', color: '#f97316', dashed: true, dots: true, points: atEpoch((e) => e.valLoss) },
    ],
    accuracyEpoch: [
      { name: 'accuracy entraînement', color: '#38bdf8', dots: true, points: atEpoch((e) => e.trainAccuracy) },
      {
        name: 'accuracy validation',
        color: '#f97316',
        dashed: true,
        dots: true,
        points: atEpoch((e) => e.valAccuracy),
      },
    ],
    lossImages: [
      { name: 'loss (moyenne sur le dernier intervalle)', color: '#38bdf8', points: atImages((p) => p.loss) },
    ],
    accuracyImages: [
      { name: 'accuracy (moyenne sur le dernier intervalle)', color: '#4ade80', points: atImages((p) => p.accuracy) },
    ],
    gradients: Array.from({ length: gradCount }, (_, r) => ({
      name: r === gradCount - 1 ? 'sortie' : `couche ${r + 1}`,
      color: SERIES_COLOURS[r % 8],
      points: atImages((p) => p.gradNorm[r] ?? 0),
    })),
    tracked: tracked.map((weight, r) => ({
      name: trackedWeightName(weight, sizes.length),
      color: SERIES_COLOURS[r % 8],
      points: atImages((p) => p.tracked[r] ?? 0),
    })),
  }
}

export interface EpochChoice {
  a: number
  b: number
  /** The learner moved B: it no longer follows the newest checkpoint. */
  pinned: boolean
}

/**
 * A and B after a new checkpoint list: A stays unless it vanished; B follows the newest
 * checkpoint while it sits on the previous newest one and the learner has not moved it.
 * A list that no longer holds B (a new network) starts over: B on the newest, following again.
 */
export function chooseEpochs(
  previous: readonly number[] | null,
  list: readonly number[],
  current: EpochChoice,
): EpochChoice {
  if (list.length === 0) return current
  const fresh = previous === null || previous.length === 0
  const a = fresh || !list.includes(current.a) ? list[0] : current.a
  const lost = previous === null || !list.includes(current.b)
  const following =
    !current.pinned && previous !== null && previous.length > 0 && current.b === previous[previous.length - 1]
  if (lost || following) return { a, b: list[list.length - 1], pinned: false }
  return { a, b: current.b, pinned: current.pinned }
}

/** The checkpoint epoch nearest to x; the earlier listed one on equal distance. */
export function nearestCheckpoint(list: readonly number[], x: number): number | null {
  let best: number | null = null
  let distance = Infinity
  for (const epoch of list) {
    const d = Math.abs(epoch - x)
    if (d < distance) {
      best = epoch
      distance = d
    }
  }
  return best
}

/** A click on an image chart at x thousand images, in epochs; null when epochs have no size. */
export function imagesToEpochs(x: number, imagesPerEpoch: number): number | null {
  return imagesPerEpoch > 0 ? (x * 1000) / imagesPerEpoch : null
}

export function epochMarker(b: number): number | null {
  return b === 0 ? null : b
}

export function imagesMarker(b: number, imagesPerEpoch: number): number | null {
  return imagesPerEpoch > 0 ? (b * imagesPerEpoch) / 1000 : null
}

export function epochDescription(e: number, epochs: readonly EpochRecord[]): string {
  if (e === 0) return 'initialisation aléatoire, avant toute image'
  const record = epochs.find((r) => r.epoch === e - 1)
  if (!record) return `après ${e} epoch(s)`
  const validation = record.valAccuracy === null ? '' : `, validation ${formatPercent(record.valAccuracy)}`
  return `après ${e} epoch(s) : entraînement ${formatPercent(record.trainAccuracy)}${validation}`
}

/** B − A per weight, for the difference map. */
export function weightDifference(a: ArrayLike<number>, b: ArrayLike<number>): Float32Array {
  const out = new Float32Array(Math.min(a.length, b.length))
  for (let i = 0; i < out.length; i++) out[i] = b[i] - a[i]
  return out
}
