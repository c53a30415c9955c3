// Puts progress-channel messages back in the host's order. The host numbers its messages from
// 0 and ends with an end marker carrying the next number; a message that arrives early waits
// until every earlier one has been delivered. Plain messages (without a number) pass straight
// through, which is what a bridge that already orders its channel hands over.

interface Numbered {
  index: number
  message?: unknown
  end?: boolean
}

function isNumbered(value: unknown): value is Numbered {
  if (!value || typeof value !== 'object') return false
  const v = value as Record<string, unknown>
  return Number.isInteger(v.index) && ('message' in v || v.end === true)
}

export function orderedDelivery(deliver: (message: unknown) => void): (incoming: unknown) => void {
  let next = 0
  let finished = false
  const early = new Map<number, Numbered>()
  return (incoming: unknown) => {
    if (!isNumbered(incoming)) {
      deliver(incoming)
      return
    }
    if (finished || incoming.index < next) return // late duplicate, or after the end marker
    early.set(incoming.index, incoming)
    for (let ready = early.get(next); ready; ready = early.get(next)) {
      early.delete(next)
      next++
      if (ready.end) {
        finished = true
        early.clear()
        return
      }
      deliver(ready.message)
    }
  }
}
