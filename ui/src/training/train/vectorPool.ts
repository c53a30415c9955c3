// Buffers for the parameter vectors the page posts to a worker. A vector posted as it is gets
// cloned into fresh memory: for the standard network's 52 650 numbers that cost the page about
// 1 ms on a test machine, mostly in faulting the new pages in. Copied into a buffer kept for the
// purpose and transferred, it costs a plain copy; the worker hands the buffer back once done.

const KEPT_BUFFERS = 4

export interface VectorPool {
  /** A copy of the vector in a buffer of the pool (a new one when none fits); null for null. */
  copy(vector: Float32Array | null): Float32Array<ArrayBuffer> | null
  /** Takes back buffers the worker is done with, ready for the next copies. */
  giveBack(buffers: readonly Float32Array<ArrayBuffer>[]): void
}

export function createVectorPool(): VectorPool {
  let free: Float32Array<ArrayBuffer>[] = []
  return {
    copy(vector) {
      if (!vector) return null
      const fitting = free.findIndex((buffer) => buffer.length === vector.length)
      const buffer = fitting >= 0 ? free.splice(fitting, 1)[0] : new Float32Array(vector.length)
      buffer.set(vector)
      return buffer
    },
    giveBack(buffers) {
      // The newest first: after a change of network the old size's buffers fall out.
      free = [...buffers, ...free].slice(0, KEPT_BUFFERS)
    },
  }
}
