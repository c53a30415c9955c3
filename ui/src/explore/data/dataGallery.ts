// Paging, filtering and the detail of the data view's image gallery, and the
// class and mean-digit figures of the dataset panel.
import { MEAN_LIMIT } from '@/core/datasetHelpers'
import { formatCount } from '@/core/format'

export const PAGE_SIZE = 48

/** What the mean digits average: MEAN_LIMIT images of each class, or fewer where a class has fewer. */
export function meanCaption(trainCounts: readonly number[]): string {
  const fewest = Math.min(...trainCounts)
  return fewest >= MEAN_LIMIT
    ? `Moyenne pixel par pixel de ${formatCount(MEAN_LIMIT)} images de chaque classe.`
    : `Moyenne pixel par pixel des images de chaque classe, ${formatCount(MEAN_LIMIT)} au plus (${formatCount(fewest)} pour la classe la moins fournie).`
}

/** Indices of the images whose label matches the filter (null keeps all), in file order. */
export function filteredIndices(labels: ArrayLike<number>, count: number, filter: number | null): Uint32Array {
  if (filter === null) {
    const all = new Uint32Array(count)
    for (let i = 0; i < count; i++) all[i] = i
    return all
  }
  let matches = 0
  for (let i = 0; i < count; i++) if (labels[i] === filter) matches++
  const out = new Uint32Array(matches)
  for (let i = 0, k = 0; i < count; i++) if (labels[i] === filter) out[k++] = i
  return out
}

export function pageCount(filteredCount: number): number {
  return Math.max(1, Math.ceil(filteredCount / PAGE_SIZE))
}

export function pageIndices(indices: Uint32Array, page: number): Uint32Array {
  return indices.subarray(page * PAGE_SIZE, (page + 1) * PAGE_SIZE)
}

/** A uniformly drawn page in [0, pages); `random` returns values in [0, 1). */
export function randomPage(pages: number, random: () => number = Math.random): number {
  return Math.min(Math.floor(random() * pages), pages - 1)
}

export function litCount(image: ArrayLike<number>): number {
  let lit = 0
  for (let i = 0; i < image.length; i++) if (image[i] > 0) lit++
  return lit
}

/** Row 14, columns 6 to 21, as the network sees them (bytes / 255). */
export function row14Extract(image: ArrayLike<number>): string {
  const values: string[] = []
  for (let i = 398; i <= 413; i++) values.push(((image[i] ?? 0) / 255).toFixed(2).replace('.', ','))
  return `… ${values.join('  ')} …`
}

/** Bar height in per cent of the largest training class. */
export function barPercent(count: number, largestTrainClass: number): number {
  return largestTrainClass > 0 ? (count / largestTrainClass) * 100 : 0
}
