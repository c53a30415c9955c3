import { describe, expect, it, vi } from 'vitest'
import { createSnapshotRelay, type PaintAhead } from './snapshotRelay'

function setup(paint: PaintAhead = (snapshot) => ({ painted: snapshot.epoch }) as unknown as ImageBitmap) {
  const posted: { message: unknown; transfer: Transferable[] }[] = []
  const painter = vi.fn(paint)
  const relay = createSnapshotRelay((message, transfer) => posted.push({ message, transfer }), painter)
  const snapshot = (epoch: number) => ({ type: 'snapshot', snapshot: { epoch, params: new Float32Array(4) } })
  const paintedOf = (i: number) => (posted[i].message as { snapshot: { paintedAhead?: unknown } }).snapshot.paintedAhead
  return { relay, posted, painter, snapshot, paintedOf }
}

describe('the engine worker’s snapshot relay', () => {
  it('paints each snapshot while asked to and sends the bitmap with it, moved, and leaves other messages alone', () => {
    const t = setup()
    const buffer = new ArrayBuffer(8)
    const settings = { size: { width: 400 } }
    t.relay.relay(t.snapshot(1), [buffer])
    expect(t.relay.control({ type: 'paintAhead', settings })).toBe(true)
    t.relay.relay(t.snapshot(2), [buffer])
    t.relay.relay({ type: 'evaluation', requestId: 3 }, [])
    expect(t.relay.control({ type: 'paintAhead', settings: null })).toBe(true)
    t.relay.relay(t.snapshot(3), [])

    expect([0, 3].map(t.paintedOf)).toEqual([undefined, undefined])
    expect(t.paintedOf(1)).toEqual({ settings, bitmap: { painted: 2 } })
    expect(t.posted.map(({ transfer }) => transfer)).toEqual([[buffer], [buffer, { painted: 2 }], [], []])
    expect(t.posted[2].message).toEqual({ type: 'evaluation', requestId: 3 })
    expect(t.painter).toHaveBeenCalledTimes(1)
    expect(t.relay.control({ type: 'pause' })).toBe(false)
  })

  it.each([
    ['cannot paint', () => null],
    [
      'fails',
      () => {
        throw new Error('no 2D context')
      },
    ],
  ])('still sends the snapshot, without a picture, when the painter %s', (_, paint) => {
    const t = setup(paint as PaintAhead)
    t.relay.control({ type: 'paintAhead', settings: {} })
    t.relay.relay(t.snapshot(1), [])
    expect(t.posted).toHaveLength(1)
    expect(t.paintedOf(0)).toBeUndefined()
    expect(t.posted[0].transfer).toEqual([])
  })
})
