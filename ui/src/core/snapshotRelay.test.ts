import { describe, expect, it } from 'vitest'
import { createSnapshotRelay, type TappedSnapshot } from './snapshotRelay'

function setup() {
  const posted: { message: unknown; transfer: ArrayBuffer[] }[] = []
  const relay = createSnapshotRelay((message, transfer) => posted.push({ message, transfer }))
  const tapped: TappedSnapshot[] = []
  const port = { postMessage: (m: TappedSnapshot) => tapped.push(structuredClone(m)) } as unknown as MessagePort
  const snapshot = (epoch: number) => {
    const probabilities = new Float32Array([0.25, 0.75])
    return { type: 'snapshot', snapshot: { epoch, probabilities, params: new Float32Array(4) } }
  }
  return { relay, posted, tapped, port, snapshot }
}

describe('the engine worker’s snapshot relay', () => {
  it('numbers every snapshot it passes on, and leaves other messages alone', () => {
    const t = setup()
    const buffer = new ArrayBuffer(8)
    t.relay.relay(t.snapshot(1), [buffer])
    t.relay.relay({ type: 'evaluation', requestId: 3 }, [])
    t.relay.relay(t.snapshot(2), [])
    expect(t.posted.map(({ message }) => (message as { snapshot?: { seq: number } }).snapshot?.seq)).toEqual([
      1,
      undefined,
      2,
    ])
    expect(t.posted[0].transfer).toEqual([buffer])
    expect(t.posted[1].message).toEqual({ type: 'evaluation', requestId: 3 })
  })

  it('copies the fields asked for to the tap, from the next snapshot until told to stop', () => {
    const t = setup()
    t.relay.relay(t.snapshot(1), [])
    expect(t.relay.control({ type: 'tapSnapshots', port: t.port, fields: ['epoch', 'probabilities'] })).toBe(true)
    t.relay.relay(t.snapshot(2), [])
    expect(t.relay.control({ type: 'tapSnapshots', port: null, fields: [] })).toBe(true)
    t.relay.relay(t.snapshot(3), [])
    expect(t.tapped).toEqual([{ seq: 2, snapshot: { epoch: 2, probabilities: new Float32Array([0.25, 0.75]) } }])
    expect(t.relay.control({ type: 'pause' })).toBe(false)
    expect(t.posted).toHaveLength(3)
  })
})
