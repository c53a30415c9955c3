// Paints a computed LineChart layout onto a 2D canvas context whose transform
// already maps CSS pixels to the backing store.
import type { ChartLayout } from './lineChartLayout'

const TEXT_FONT = '11px system-ui, sans-serif'
const TEXT_COLOR = '#94a3b8'
const GRID_COLOR = 'rgba(148, 163, 184, 0.15)'
const MARKER_COLOR = 'rgba(250, 204, 21, 0.7)'
export const NO_DATA_TEXT = 'Pas encore de données'
export const ONLY_DIVERGED_TEXT = 'Valeurs divergées (NaN ou infini) : rien à tracer'

export function paintLineChart(
  ctx: CanvasRenderingContext2D,
  layout: ChartLayout,
  width: number,
  height: number,
  xLabel: string,
): void {
  const { plot } = layout
  ctx.clearRect(0, 0, width, height)
  ctx.font = TEXT_FONT
  ctx.fillStyle = TEXT_COLOR
  if (layout.empty) {
    ctx.textAlign = 'left'
    ctx.textBaseline = 'middle'
    ctx.fillText(layout.undrawn > 0 ? ONLY_DIVERGED_TEXT : NO_DATA_TEXT, plot.left, plot.top + plot.height / 2)
    return
  }

  ctx.lineWidth = 1
  ctx.strokeStyle = GRID_COLOR
  ctx.textAlign = 'right'
  ctx.textBaseline = 'middle'
  for (const tick of layout.yTicks) {
    const y = Math.round(tick.at) + 0.5
    ctx.beginPath()
    ctx.moveTo(plot.left, y)
    ctx.lineTo(plot.left + plot.width, y)
    ctx.stroke()
    ctx.fillText(tick.text, plot.left - 6, tick.at)
  }

  const bottom = plot.top + plot.height
  ctx.textAlign = 'center'
  ctx.textBaseline = 'top'
  for (const tick of layout.xTicks) {
    // A label centred on the last tick would run past the canvas's right edge.
    const half = ctx.measureText(tick.text).width / 2
    ctx.fillText(tick.text, Math.min(tick.at, width - half - 1), bottom + 6)
  }
  if (xLabel) {
    ctx.textAlign = 'right'
    ctx.fillText(xLabel, plot.left + plot.width, bottom + 18)
  }

  if (layout.markerX !== null) {
    ctx.save()
    ctx.strokeStyle = MARKER_COLOR
    ctx.setLineDash([4, 4])
    ctx.beginPath()
    ctx.moveTo(layout.markerX, plot.top)
    ctx.lineTo(layout.markerX, bottom)
    ctx.stroke()
    ctx.restore()
  }

  for (const s of layout.series) {
    ctx.save()
    ctx.strokeStyle = s.color
    ctx.fillStyle = s.color
    ctx.globalAlpha = s.alpha
    ctx.lineWidth = s.lineWidth
    ctx.lineJoin = 'round'
    ctx.setLineDash(s.dashed ? [6, 4] : [])
    for (const run of s.runs) {
      ctx.beginPath()
      run.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)))
      ctx.stroke()
    }
    for (const p of s.dots) {
      ctx.beginPath()
      ctx.arc(p.x, p.y, 3, 0, Math.PI * 2)
      ctx.fill()
    }
    ctx.restore()
  }
}
