// Geometry of a LineChart drawing, computed apart from the canvas so that the
// decisions about what is shown (ranges, ticks, dots, marker) can be tested.
// All coordinates are CSS pixels from the canvas's top-left corner.

export interface ChartPoint {
  x: number
  y: number
}

/** One series of a LineChart; names are unique within a chart. */
export interface ChartSeries {
  name: string
  /** A colour text such as #38bdf8. */
  color: string
  /** Drawn in list order. */
  points: ChartPoint[]
  dashed?: boolean
  dots?: boolean
  /** CSS pixels; 2 when absent. */
  lineWidth?: number
}

export interface ChartOptions {
  yMin?: number | null
  yMax?: number | null
  yFormat: (value: number) => string
  marker?: number | null
  /** The name of a series to bring forward: the others are drawn faint. */
  highlight?: string | null
}

export interface PlotArea {
  left: number
  top: number
  width: number
  height: number
}

export interface ChartTick {
  /** Pixel position along the tick's axis. */
  at: number
  /** Data value the tick stands for. */
  value: number
  text: string
}

export interface SeriesDrawing {
  color: string
  dashed: boolean
  lineWidth: number
  /** 1, or less for a series behind a highlighted one. */
  alpha: number
  /** Unbroken stretches of the polyline; a point that is not a finite number breaks it. */
  runs: ChartPoint[][]
  dots: ChartPoint[]
}

export interface ChartLayout {
  plot: PlotArea
  /** True when no series holds a drawable point: only the "no data" text is shown. */
  empty: boolean
  /** Points left out because a coordinate is NaN or infinite (a diverged loss). */
  undrawn: number
  xRange: [number, number]
  yRange: [number, number]
  yTicks: ChartTick[]
  xTicks: ChartTick[]
  /** Pixel x of the dashed vertical marker, or null for none. */
  markerX: number | null
  series: SeriesDrawing[]
}

export const PLOT_LEFT = 48
export const PLOT_TOP = 10
const PLOT_RIGHT_PAD = 12
// Room under the plot for the x labels and, below them, the axis caption.
const PLOT_BOTTOM_PAD = 32
/** Below this many points a series shows a disc on every point. */
export const DOTS_BELOW = 30
/** Whole-number x axes up to this span get one label per integer. */
const MAX_INTEGER_LABEL_SPAN = 12

/** From this x span on, fractional x values are labelled at round whole values too. */
const MIN_ROUND_LABEL_SPAN = 2

const ROUND_STEPS = [1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000]

/** 1 up to a dozen, then the smallest round step that keeps the labels to about seven. */
export function wholeStep(span: number): number {
  if (span <= MAX_INTEGER_LABEL_SPAN) return 1
  return ROUND_STEPS.find((step) => span / step <= 7) ?? Math.ceil(span / 7)
}

export function plotArea(width: number, height: number): PlotArea {
  return {
    left: PLOT_LEFT,
    top: PLOT_TOP,
    width: Math.max(width - PLOT_LEFT - PLOT_RIGHT_PAD, 10),
    height: height - PLOT_TOP - PLOT_BOTTOM_PAD,
  }
}

function isDrawable(p: ChartPoint): boolean {
  return Number.isFinite(p.x) && Number.isFinite(p.y)
}

/** x label text: integers as such, anything else with one decimal and a decimal comma. */
export function formatXTick(value: number): string {
  return Number.isInteger(value) ? String(value) : value.toFixed(1).replace('.', ',')
}

function given(v: number | null | undefined): v is number {
  return typeof v === 'number' && Number.isFinite(v)
}

/**
 * Ranges, ticks and pixel paths of one drawing. Points whose x or y is not a
 * finite number (a diverging loss can reach Infinity or NaN) are left out of
 * the ranges and break their line, so one bad value cannot blank the chart.
 */
export function layoutLineChart(
  series: readonly ChartSeries[],
  width: number,
  height: number,
  options: ChartOptions,
): ChartLayout {
  const plot = plotArea(width, height)
  const all = series.flatMap((s) => s.points.filter(isDrawable))
  const layout: ChartLayout = {
    plot,
    empty: all.length === 0,
    undrawn: series.reduce((n, s) => n + s.points.length, 0) - all.length,
    xRange: [0, 1],
    yRange: [0, 1],
    yTicks: [],
    xTicks: [],
    markerX: null,
    series: [],
  }
  if (layout.empty) return layout

  let x0 = Infinity,
    x1 = -Infinity,
    yLow = Infinity,
    yHigh = -Infinity
  for (const p of all) {
    x0 = Math.min(x0, p.x)
    x1 = Math.max(x1, p.x)
    yLow = Math.min(yLow, p.y)
    yHigh = Math.max(yHigh, p.y)
  }
  // A marker past the last point (the newest checkpoint, after the last history point) widens
  // the range instead of being drawn off the plot.
  if (given(options.marker)) {
    x0 = Math.min(x0, options.marker)
    x1 = Math.max(x1, options.marker)
  }
  if (x0 === x1) x1 = x0 + 1
  let y0 = given(options.yMin) ? options.yMin : yLow
  let y1 = given(options.yMax) ? options.yMax : yHigh
  if (y0 === y1) {
    // Values that are never negative (a loss, an accuracy) are not given a negative axis.
    y0 = yLow >= 0 ? Math.max(0, y0 - 0.5) : y0 - 0.5
    y1 += 0.5
  }
  layout.xRange = [x0, x1]
  layout.yRange = [y0, y1]

  const px = (x: number) => plot.left + ((x - x0) / (x1 - x0)) * plot.width
  const py = (y: number) => plot.top + (1 - (y - y0) / (y1 - y0)) * plot.height

  for (let k = 0; k <= 4; k++) {
    const value = y0 + ((y1 - y0) * k) / 4
    layout.yTicks.push({ at: py(value), value, text: options.yFormat(value) })
  }

  const wholeXs = all.every((p) => Number.isInteger(p.x))
  if (wholeXs || x1 - x0 >= MIN_ROUND_LABEL_SPAN) {
    // Whole x values (epochs) keep whole labels, spaced by a round step past a dozen; so does a
    // wide fractional range (epochs at each history point, thousands of images), on round values.
    const step = wholeStep(x1 - x0)
    for (let v = Math.ceil(x0 / step) * step; v <= x1; v += step) {
      layout.xTicks.push({ at: px(v), value: v, text: formatXTick(v) })
    }
  } else {
    for (let k = 0; k <= 4; k++) {
      const value = x0 + ((x1 - x0) * k) / 4
      layout.xTicks.push({ at: px(value), value, text: formatXTick(value) })
    }
  }

  if (given(options.marker)) layout.markerX = px(options.marker)

  for (const s of series) {
    if (s.points.length === 0) continue
    const runs: ChartPoint[][] = []
    let run: ChartPoint[] = []
    for (const p of s.points) {
      if (!isDrawable(p)) {
        if (run.length) runs.push(run)
        run = []
        continue
      }
      run.push({ x: px(p.x), y: py(p.y) })
    }
    if (run.length) runs.push(run)
    const withDots = s.dots === true || s.points.length < DOTS_BELOW
    const highlighted = (options.highlight ?? null) === s.name
    const faded = (options.highlight ?? null) !== null && !highlighted
    layout.series.push({
      color: s.color,
      dashed: s.dashed === true,
      lineWidth: (s.lineWidth ?? 2) + (highlighted ? 1.5 : 0),
      alpha: faded ? 0.2 : 1,
      runs,
      dots: withDots ? runs.flat() : [],
    })
  }
  // The highlighted series is drawn last, over the faint ones.
  const front = series.filter((s) => s.points.length > 0).findIndex((s) => s.name === options.highlight)
  if (front >= 0) layout.series.push(...layout.series.splice(front, 1))
  return layout
}

/**
 * The x value under a click, from the range and plot of the last drawing that
 * had data; null when the click falls left or right of the plot.
 */
export function pickX(offsetX: number, layout: ChartLayout | null): number | null {
  if (!layout || layout.empty) return null
  const f = (offsetX - layout.plot.left) / layout.plot.width
  if (!(f >= 0 && f <= 1)) return null
  const [x0, x1] = layout.xRange
  return x0 + f * (x1 - x0)
}
