// Geometry of the network diagram, in CSS pixels of a W × H canvas: the input image on the left,
// one column per weight layer, every neuron placed (columns of more than 64 neurons are split
// into side-by-side sub-columns of 64), and the hit targets that clicks are matched against.

export interface NeuronPlace {
  x: number
  y: number
}

export interface DiagramColumn {
  /** Centre x of the column (its first sub-column's neurons sit around it). */
  x: number
  /** Neurons in the column: sizes[k + 1]. */
  count: number
  rows: number
  subColumns: number
  /** Vertical step between neurons. */
  step: number
  radius: number
  neurons: NeuronPlace[]
}

export interface DiagramLayout {
  imgSize: number
  imgX: number
  imgY: number
  /** Side of one input pixel cell. */
  cell: number
  columns: DiagramColumn[]
}

export interface HitTarget {
  layer: number
  neuron: number
  x: number
  y: number
  radius: number
}

const ROWS_PER_SUBCOLUMN = 64

function layoutColumn(x: number, n: number, height: number): DiagramColumn {
  const rows = Math.min(n, ROWS_PER_SUBCOLUMN)
  const subColumns = Math.ceil(n / rows)
  const step = Math.min((height - 30) / rows, 34)
  const radius = Math.max(1.5, Math.min(0.38 * step, 12))
  const gap = Math.max(2.6 * radius, 8)
  const neurons: NeuronPlace[] = []
  for (let i = 0; i < n; i++) {
    const s = Math.floor(i / rows)
    const inThisSub = Math.min(rows, n - s * rows)
    const top = height / 2 - ((inThisSub - 1) * step) / 2
    neurons.push({ x: x + (s - (subColumns - 1) / 2) * gap, y: top + (i % rows) * step })
  }
  return { x, count: n, rows, subColumns, step, radius, neurons }
}

/** Centre to centre, room for a column's captions ("couche 2", "32 neurones") side by side. */
export const MIN_COLUMN_GAP = 90
/** The input image shrinks to give the columns that room, down to 3 px per pixel. */
const MIN_IMAGE_SIZE = 84
// Left margin and the room between the image and the first column; the output column's digits
// and bars take the last 150 px.
const IMAGE_LEFT = 12
const IMAGE_TO_COLUMNS = 70
const RIGHT_ROOM = 150

/** `sizes` are the network's layer sizes, input first; columns exist for sizes[1…]. */
export function diagramLayout(width: number, height: number, sizes: readonly number[]): DiagramLayout {
  const count = sizes.length - 1
  const columnsSpan = Math.max(count - 1, 0) * MIN_COLUMN_GAP
  const roomForImage = width - IMAGE_LEFT - IMAGE_TO_COLUMNS - RIGHT_ROOM - columnsSpan
  const imgSize = Math.min(196, height - 60, Math.max(roomForImage, MIN_IMAGE_SIZE))
  const imgX = IMAGE_LEFT
  const imgY = (height - imgSize) / 2
  const xFirst = IMAGE_LEFT + imgSize + IMAGE_TO_COLUMNS
  const xLast = width - RIGHT_ROOM
  const columns: DiagramColumn[] = []
  for (let k = 0; k < count; k++) {
    const x = count === 1 ? (xFirst + xLast) / 2 : xFirst + ((xLast - xFirst) * k) / (count - 1)
    columns.push(layoutColumn(x, sizes[k + 1], height))
  }
  return { imgSize, imgX, imgY, cell: imgSize / 28, columns }
}

export function hitTargets(layout: DiagramLayout): HitTarget[] {
  const targets: HitTarget[] = []
  layout.columns.forEach((column, layer) => {
    const radius = Math.max(column.radius + 3, 6)
    column.neurons.forEach((place, neuron) => targets.push({ layer, neuron, x: place.x, y: place.y, radius }))
  })
  return targets
}

/** The nearest target within its radius + 3 of the point (first in order on a tie), or null. */
export function hitTest(targets: readonly HitTarget[], x: number, y: number): HitTarget | null {
  let best: HitTarget | null = null
  let bestDistance = Infinity
  for (const target of targets) {
    const distance = Math.hypot(target.x - x, target.y - y)
    if (distance <= target.radius + 3 && distance < bestDistance) {
      best = target
      bestDistance = distance
    }
  }
  return best
}
