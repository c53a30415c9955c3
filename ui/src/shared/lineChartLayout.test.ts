import { describe, expect, it } from 'vitest'
import { formatDecimal } from '@/core/format'
import { layoutLineChart, pickX, plotArea, type ChartSeries } from './lineChartLayout'

const yFormat = (v: number) => formatDecimal(v, 2)
const W = 460
const H = 200

function line(points: [number, number][], extra: Partial<ChartSeries> = {}): ChartSeries {
  return { name: 'loss', color: '#38bdf8', points: points.map(([x, y]) => ({ x, y })), ...extra }
}

function wholeRange(n: number): [number, number][] {
  return Array.from({ length: n + 1 }, (_, i) => [i, i * 0.1])
}

describe('line chart layout', () => {
  it('places the plot 48 px from the left and 10 px from the top, at least 10 px wide', () => {
    expect(plotArea(460, 200)).toEqual({ left: 48, top: 10, width: 400, height: 158 })
    expect(plotArea(30, 100).width).toBe(10)
  })

  it('is empty when no series holds a point', () => {
    expect(layoutLineChart([], W, H, { yFormat }).empty).toBe(true)
    expect(layoutLineChart([line([]), line([], { name: 'b' })], W, H, { yFormat }).empty).toBe(true)
  })

  it('widens a single point to one x unit and reads y from the fixed bottom', () => {
    const layout = layoutLineChart([line([[1, 0.5]])], W, H, { yFormat, yMin: 0 })
    expect(layout.xRange).toEqual([1, 2])
    expect(layout.xTicks.map((t) => t.text)).toEqual(['1', '2'])
    expect(layout.yTicks.map((t) => t.text)).toEqual(['0,00', '0,13', '0,25', '0,38', '0,50'])
    // The bottom tick sits on the plot's bottom edge and the top one on its top edge.
    expect(layout.yTicks[0].at).toBeCloseTo(10 + 158)
    expect(layout.yTicks[4].at).toBeCloseTo(10)
    expect(layout.series[0].dots).toEqual([{ x: 48, y: 10 }])
  })

  it('opens a flat range by half a unit on each side', () => {
    const layout = layoutLineChart(
      [
        line([
          [0, 2],
          [5, 2],
        ]),
      ],
      W,
      H,
      { yFormat },
    )
    expect(layout.yRange).toEqual([1.5, 2.5])
  })

  it.each([[12, ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11', '12']]])(
    'labels whole x values from 0 to %i',
    (last, labels) => {
      const layout = layoutLineChart([line(wholeRange(last))], W, H, { yFormat })
      expect(layout.xTicks.map((t) => t.text)).toEqual(labels)
      expect(layout.xTicks[0].at).toBe(48)
      expect(layout.xTicks.at(-1)!.at).toBe(448)
    },
  )

  it.each([
    [13, ['0', '2', '4', '6', '8', '10', '12']],
    [30, ['0', '5', '10', '15', '20', '25', '30']],
    [60, ['0', '10', '20', '30', '40', '50', '60']],
  ])('labels whole x values from 0 to %i with a round whole step, never a fraction', (last, labels) => {
    const layout = layoutLineChart([line(wholeRange(last))], W, H, { yFormat })
    expect(layout.xTicks.map((t) => t.text)).toEqual(labels)
  })

  it.each([
    [0.19, [0, 0.69]],
    [0, [0, 0.5]],
    [-0.2, [-0.7, 0.3]],
  ])('opens a single point at %d without a negative axis for a value that is not negative', (y, range) => {
    const layout = layoutLineChart([line([[1, y]])], W, H, { yFormat })
    expect(layout.yRange[0]).toBeCloseTo(range[0], 10)
    expect(layout.yRange[1]).toBeCloseTo(range[1], 10)
  })

  it.each([
    // The training view's curves: history points at fractions of an epoch, 20 epochs.
    [
      [0.53, 7.2, 20],
      ['5', '10', '15', '20'],
    ],
    // The history's image-count charts, in thousands of images.
    [
      [1.6, 204.8, 409.5],
      ['100', '200', '300', '400'],
    ],
  ])('labels fractional x values %j at round whole values once they span 2 or more', (xs, labels) => {
    const layout = layoutLineChart([line(xs.map((x): [number, number] => [x, 1]))], W, H, { yFormat })
    expect(layout.xTicks.map((t) => t.text)).toEqual(labels)
  })

  it('labels a fractional span under 2 with five evenly spaced values', () => {
    const layout = layoutLineChart(
      [
        line([
          [0.25, 1],
          [0.5, 1],
          [1.75, 1],
        ]),
      ],
      W,
      H,
      { yFormat },
    )
    expect(layout.xTicks.map((t) => t.text)).toEqual(['0,3', '0,6', '1', '1,4', '1,8'])
  })

  it('labels a fractional range from 0 to 4 at each whole value', () => {
    const layout = layoutLineChart(
      [
        line([
          [0, 1],
          [0.5, 2],
          [4, 3],
        ]),
      ],
      W,
      H,
      { yFormat },
    )
    expect(layout.xTicks.map((t) => t.text)).toEqual(['0', '1', '2', '3', '4'])
  })

  it.each([
    [29, false, 29],
    [30, false, 0],
    [30, true, 30],
  ])('a series of %i points (dots forced: %s) gets %i discs', (count, dots, discs) => {
    const points = Array.from({ length: count }, (_, i): [number, number] => [i, i % 3])
    const layout = layoutLineChart([line(points, { dots })], W, H, { yFormat })
    expect(layout.series[0].dots).toHaveLength(discs)
  })

  it('draws the marker at its x, at the left edge for the first x, and none without one', () => {
    const series = [line(wholeRange(10))]
    expect(layoutLineChart(series, W, H, { yFormat, marker: 0 }).markerX).toBe(48)
    expect(layoutLineChart(series, W, H, { yFormat, marker: 5 }).markerX).toBe(248)
    expect(layoutLineChart(series, W, H, { yFormat }).markerX).toBeNull()
    expect(layoutLineChart(series, W, H, { yFormat, marker: null }).markerX).toBeNull()
  })

  it('widens the x range to a marker past the last point, so that it stays on the plot', () => {
    // Thousands of images: history every 1,6 thousand, the newest checkpoint at 30 thousand.
    const images = line(Array.from({ length: 18 }, (_, i): [number, number] => [1.6 * (i + 1), 2 - i * 0.1]))
    const layout = layoutLineChart([images], W, H, { yFormat, marker: 30 })
    expect(layout.xRange).toEqual([1.6, 30])
    expect(layout.markerX).toBe(448)
    expect(layoutLineChart([line(wholeRange(10))], W, H, { yFormat, marker: 5 }).xRange).toEqual([0, 10])
  })

  it('skips empty series, keeps list order and reads the dashed flag', () => {
    const layout = layoutLineChart(
      [
        line([]),
        line(
          [
            [0, 0],
            [1, 1],
          ],
          { name: 'a', color: 'red', dashed: true },
        ),
        line([[0, 1]], { name: 'b' }),
      ],
      W,
      H,
      { yFormat },
    )
    expect(layout.series.map((s) => [s.color, s.dashed])).toEqual([
      ['red', true],
      ['#38bdf8', false],
    ])
  })

  it('keeps a chart readable when a value diverges to Infinity or NaN', () => {
    const layout = layoutLineChart(
      [
        line([
          [0, 2.3],
          [1, Infinity],
          [2, 2.1],
          [3, NaN],
          [4, 1.9],
        ]),
      ],
      W,
      H,
      { yFormat },
    )
    expect(layout.empty).toBe(false)
    expect(layout.undrawn).toBe(2)
    expect(layout.yRange).toEqual([1.9, 2.3])
    expect(layout.series[0].runs.map((r) => r.length)).toEqual([1, 1, 1])
    for (const p of layout.series[0].dots) {
      expect(Number.isFinite(p.x) && Number.isFinite(p.y)).toBe(true)
    }
  })

  it('counts a run that diverged from its first point as undrawn, not as empty of data', () => {
    const layout = layoutLineChart([line([[0, NaN]]), line([[1, Infinity]], { name: 'b' })], W, H, { yFormat })
    expect([layout.empty, layout.undrawn]).toEqual([true, 2])
    expect(layoutLineChart([line([])], W, H, { yFormat }).undrawn).toBe(0)
  })
})

describe('picking an x value', () => {
  const layout = layoutLineChart([line(wholeRange(10))], W, H, { yFormat })

  it.each([
    [48, 0],
    [248, 5],
    [448, 10],
    [47, null],
    [449, null],
  ])('a click at %i px reads %s', (offset, x) => {
    const picked = pickX(offset, layout)
    if (x === null) expect(picked).toBeNull()
    else expect(picked).toBeCloseTo(x)
  })

  it('reads nothing before a drawing with data', () => {
    expect(pickX(100, null)).toBeNull()
    expect(pickX(100, layoutLineChart([], W, H, { yFormat }))).toBeNull()
  })
})
