// What the training view writes from a snapshot: the nine key figures, the run button, the
// progress bar, the pace label, the two live curves and the save message.
import { formatCount, formatDecimal, formatDuration, formatLoss, formatPercent } from '@/core/format'
import type { HistoryPoint, ModelMeta, Snapshot } from '@/core/types'
import type { ChartSeries } from '@/shared/lineChartLayout'
import type { LinkReading } from './diagramLinks'

export interface KeyFigure {
  label: string
  value: string
  /** The widest value this training can show there: the figure's box is kept that wide, so a
   *  count that gains a digit moves nothing on the page. */
  widest: string
}

// Widths held for the figures that have no bound in the setup: a loss that diverged, a run of
// up to 99 minutes, up to a million images per second.
const WIDEST_LOSS = 'divergée'
const WIDEST_PERCENT = '100,0 %'
const WIDEST_DURATION = '99 min 59 s'
const WIDEST_SPEED = `${formatCount(999_999)} img/s`

const outOf = (count: number, total: number) => `${formatCount(count)} / ${formatCount(total)}`

/** The held width's text, unless the value itself is longer: a value is never cut. */
const atLeast = (held: string, value: string) => (value.length > held.length ? value : held)

function lastValidation(snapshot: Snapshot): number | null {
  const last = snapshot.epochs[snapshot.epochs.length - 1]
  return last && last.valAccuracy !== null ? last.valAccuracy : null
}

export function keyFigures(snapshot: Snapshot): KeyFigure[] {
  const epochs = snapshot.setup?.config.epochs ?? 0
  const perEpoch = Math.max(snapshot.batchesPerEpoch, 1)
  const running = snapshot.running
  const validation = lastValidation(snapshot)
  const batches = snapshot.batchesPerEpoch
  const loss = running.seen === 0 ? '-' : formatLoss(running.loss, 3)
  const duration = formatDuration(snapshot.elapsedMs)
  const speed = snapshot.status === 'running' ? `${formatCount(snapshot.imagesPerSecond)} img/s` : '-'
  return [
    { label: 'Epoch', value: outOf(Math.min(snapshot.epoch + 1, epochs), epochs), widest: outOf(epochs, epochs) },
    { label: 'Batch', value: outOf(snapshot.batch % perEpoch, batches), widest: outOf(batches, batches) },
    {
      label: 'Image de l’epoch',
      value: outOf(snapshot.cursor, snapshot.epochSize),
      widest: outOf(snapshot.epochSize, snapshot.epochSize),
    },
    {
      label: 'Images vues',
      value: formatCount(snapshot.samplesSeen),
      widest: formatCount(Math.max(snapshot.totalSamples, snapshot.samplesSeen)),
    },
    { label: 'Loss (epoch)', value: loss, widest: atLeast(WIDEST_LOSS, loss) },
    {
      label: 'Accuracy (epoch)',
      value: running.seen === 0 ? '-' : formatPercent(running.accuracy),
      widest: WIDEST_PERCENT,
    },
    { label: 'Validation', value: validation === null ? '-' : formatPercent(validation), widest: WIDEST_PERCENT },
    { label: 'Temps de calcul', value: duration, widest: atLeast(WIDEST_DURATION, duration) },
    { label: 'Vitesse', value: speed, widest: atLeast(WIDEST_SPEED, speed) },
  ]
}

/** Share of the whole training already done, 0 to 1 (0 when nothing is planned). */
export function progressShare(snapshot: Snapshot): number {
  if (snapshot.totalSamples <= 0) return 0
  return Math.min(snapshot.samplesSeen / snapshot.totalSamples, 1)
}

export function runButtonLabel(snapshot: Snapshot): string {
  if (snapshot.status === 'running') return 'Pause'
  return snapshot.samplesSeen > 0 ? 'Reprendre' : 'Lancer'
}

/** One decimal below one image per second, whole numbers from there on (2.5 reads 3). */
export function paceLabel(pace: number): string {
  return `${formatDecimal(pace, pace < 1 ? 1 : 0)} image(s)/s`
}

export interface TrainCurves {
  loss: ChartSeries[]
  accuracy: ChartSeries[]
}

const TRAIN_COLOUR = '#38bdf8'
const VALIDATION_COLOUR = '#fbbf24'

/**
 * The loss and accuracy curves in epochs: a history point sits at samplesSeen / epochSize, an
 * end-of-epoch value at its epoch + 1.
 */
export function trainCurves(history: readonly HistoryPoint[], snapshot: Snapshot): TrainCurves {
  const epochSize = snapshot.epochSize || 1
  const at = (p: HistoryPoint) => p.samplesSeen / epochSize
  const withLoss = snapshot.epochs.filter((e) => e.valLoss !== null)
  const withAccuracy = snapshot.epochs.filter((e) => e.valAccuracy !== null)
  return {
    loss: [
      {
        name: 'loss (moyenne glissante, entraînement)',
        color: TRAIN_COLOUR,
        points: history.map((p) => ({ x: at(p), y: p.loss })),
      },
      {
        name: 'loss de validation (fin d’epoch)',
        color: VALIDATION_COLOUR,
        dots: true,
        points: withLoss.map((e) => ({ x: e.epoch + 1, y: e.valLoss as number })),
      },
    ],
    accuracy: [
      {
        name: 'accuracy (entraînement)',
        color: TRAIN_COLOUR,
        points: history.map((p) => ({ x: at(p), y: p.accuracy })),
      },
      {
        name: 'accuracy de validation',
        color: VALIDATION_COLOUR,
        dots: true,
        points: withAccuracy.map((e) => ({ x: e.epoch + 1, y: e.valAccuracy as number })),
      },
    ],
  }
}

/** The save field's text, else the current setup's name, else a generic one. */
export function saveNameFor(field: string, setupName: string | null | undefined): string {
  return field || setupName || 'Modèle'
}

export function savedMessage(name: string, meta: ModelMeta | null | undefined): string {
  const accuracy = meta?.test ? `${formatPercent(meta.test.accuracy)} sur le test` : ''
  return `Modèle « ${name} » sauvegardé (${accuracy}).`
}

export const READING_SENTENCES: Record<LinkReading, string> = {
  signal: ' Lecture « signal » : poids × activation d’entrée, ce qui circule vraiment pour cette image.',
  delta: ' Lecture « variation » : ce que les dernières mises à jour ont changé (bleu = poids augmenté).',
  weights:
    ' Seuls les liens les plus forts de chaque couche sont dessinés ; cliquez sur un neurone pour voir tous les siens.',
}
