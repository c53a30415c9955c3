// What the training view remembers between snapshots: the last two parameter vectors (the
// diagram's "delta" reading compares them) and the setup name that decides whether the form hides.
import type { Snapshot } from '@/core/types'

export interface ParamVectors {
  held: Float32Array | null
  previous: Float32Array | null
}

/**
 * Takes in a snapshot's params, when it carries any. The previous vector is only kept when it
 * has the length of the new one: a vector of another network is no "before" for this one. The
 * same values sent again (a snapshot asked for by a click on a neuron) are no update: the last
 * real update's "before" stays, so the variation reading keeps showing what it changed.
 */
export function nextParamVectors(current: ParamVectors, params: Float32Array | null): ParamVectors {
  if (!params) return current
  const held = current.held
  if (held && sameValues(held, params)) return { held: params, previous: current.previous }
  return { held: params, previous: held && held.length === params.length ? held : null }
}

function sameValues(a: Float32Array, b: Float32Array): boolean {
  if (a.length !== b.length) return false
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false
  return true
}

/**
 * True when a snapshot brings a setup named differently from the previous snapshot's: a network
 * created elsewhere (a guided experiment), whose settings the open form would misrepresent.
 */
export function setupNameChanged(previous: Snapshot | null, next: Snapshot): boolean {
  if (!next.setup) return false
  return next.setup.name !== previous?.setup?.name
}
