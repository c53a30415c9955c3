// Runs the preprocessing, and optionally the engine's inspection, while the learner draws:
// at most once per `delay`, always on the latest drawing, with at most one request in flight.
import { computed, ref, shallowRef, type Ref, type ShallowRef } from 'vue'
import { inspect, errorText, latestSnapshot } from '@/core/store'
import type { ImageSource, Inspection } from '@/core/types'
import { preprocessDrawing, type GreyImage, type Preprocessed } from './preprocess'

export interface LiveInferenceOptions {
  infer?: boolean
  delay?: number
  /** Seams for tests; the store's request and the latest snapshot otherwise. */
  request?: (source: ImageSource) => Promise<Inspection>
  hasNetwork?: () => boolean
  preprocess?: (drawing: GreyImage) => Preprocessed | null
}

export interface LiveInference {
  prep: ShallowRef<Preprocessed | null>
  result: ShallowRef<Inspection | null>
  error: Ref<string>
  hasNetwork: Readonly<Ref<boolean>>
  update(drawing: GreyImage): void
  reset(): void
  refresh(): void
}

export function liveInference(options: LiveInferenceOptions = {}): LiveInference {
  const infer = options.infer ?? true
  const delay = options.delay ?? 80
  const request = options.request ?? inspect
  const preprocess = options.preprocess ?? ((drawing: GreyImage) => preprocessDrawing(drawing))
  const networkPresent = options.hasNetwork ?? (() => (latestSnapshot.value?.sizes.length ?? 0) > 0)

  const prep = shallowRef<Preprocessed | null>(null)
  const result = shallowRef<Inspection | null>(null)
  const error = ref('')
  const hasNetwork = computed(networkPresent)

  let pending: GreyImage | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  let inFlight = false
  let runAgain = false
  // Bumped by reset: a reply that comes back for a drawing the learner has since wiped must not
  // bring its answer back onto an empty pad.
  let generation = 0

  function update(drawing: GreyImage): void {
    pending = drawing
    if (timer === null) timer = setTimeout(run, delay)
  }

  function run(): void {
    // A refresh may run ahead of the timer; the drawing it would process is the same one.
    if (timer !== null) clearTimeout(timer)
    timer = null
    if (!pending) return
    if (inFlight) {
      runAgain = true
      return
    }
    prep.value = preprocess(pending)
    if (!prep.value) {
      result.value = null
      return
    }
    if (!infer || !hasNetwork.value) return
    send(prep.value)
  }

  function send(current: Preprocessed): void {
    inFlight = true
    const asked = generation
    request({ kind: 'pixels', input: current.output.data, label: null })
      .then(
        (reply) => {
          if (asked !== generation) return
          result.value = reply
          error.value = ''
        },
        (failure: unknown) => {
          if (asked === generation) error.value = errorText(failure)
        },
      )
      .finally(() => {
        inFlight = false
        if (runAgain) {
          runAgain = false
          run()
        }
      })
  }

  function reset(): void {
    pending = null
    generation++
    prep.value = null
    result.value = null
  }

  function refresh(): void {
    if (pending) run()
  }

  return { prep, result, error, hasNetwork, update, reset, refresh }
}
