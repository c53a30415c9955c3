// @ts-check
// Appended inside the engine's WebAssembly module (both the worker build and the Node build),
// so the worker script and the Node entry share one translation between structured messages
// and the engine's wire form: a JSON text in which each typed array stands as
// {"$typed": k, "kind": "f32"} and each NaN or infinity as {"$number": "NaN"}, plus the list
// of those arrays' bytes.

/** @typedef {{ post(message: unknown): void, close(): void }} EngineHandle */

/** @type {Array<[Function, string]>} */
const quorvaneTypedKinds = [
  [Uint8Array, 'u8'],
  [Uint8ClampedArray, 'u8'],
  [Int8Array, 'i8'],
  [Uint16Array, 'u16'],
  [Int16Array, 'i16'],
  [Uint32Array, 'u32'],
  [Int32Array, 'i32'],
  [Float32Array, 'f32'],
  [Float64Array, 'f64'],
]

/**
 * Encodes a message for the engine. Typed arrays, DataViews and ArrayBuffers become
 * placeholders; their bytes are passed as Uint8Array views (no copy on this side).
 * @param {unknown} message
 * @returns {{ text: string, buffers: Uint8Array[] }}
 */
function quorvaneEncodeMessage(message) {
  /** @type {Uint8Array[]} */
  const buffers = []
  const text = JSON.stringify(message, function (_key, value) {
    if (value instanceof ArrayBuffer) {
      buffers.push(new Uint8Array(value))
      return { $typed: buffers.length - 1, kind: 'u8' }
    }
    if (ArrayBuffer.isView(value)) {
      const match = quorvaneTypedKinds.find(([type]) => value instanceof type)
      const kind = match ? match[1] : 'u8'
      if (!match && !(value instanceof DataView)) throw new TypeError('unsupported typed array')
      buffers.push(new Uint8Array(value.buffer, value.byteOffset, value.byteLength))
      return { $typed: buffers.length - 1, kind }
    }
    return value
  })
  return { text: text === undefined ? 'null' : text, buffers }
}

// The names the engine writes for the numbers JSON has no form for (a diverged loss).
const quorvaneNonFinite = new Set(['NaN', 'Infinity', '-Infinity'])

/**
 * Rebuilds a message posted by the engine and lists the buffers that may be transferred
 * (every typed array is a fresh copy owned by nobody else).
 * @param {string} text
 * @param {ArrayBufferView[]} buffers
 * @returns {{ message: any, transfer: ArrayBuffer[] }}
 */
function quorvaneDecodeMessage(text, buffers) {
  const message = JSON.parse(text, function (_key, value) {
    if (value !== null && typeof value === 'object') {
      if (typeof value.$typed === 'number') return buffers[value.$typed]
      if (quorvaneNonFinite.has(value.$number)) return Number(value.$number)
    }
    return value
  })
  return {
    message,
    transfer: buffers.map((buffer) => /** @type {ArrayBuffer} */ (buffer.buffer)),
  }
}

/**
 * The engine's single-shot timer; arming replaces any pending call, and a stale call is
 * recognised by its generation. A zero delay is the "fast" mode's yield between slices. In a
 * browser's worker it is a zero timeout, which never leaves the worker: a message on a
 * MessageChannel would run sooner in Chromium, but in WebKit it waits on the page's main
 * thread, so a page busy drawing the training kept the engine idle most of the time. Nested
 * zero timeouts are clamped to 4 ms, a tenth of a 40 ms slice.
 * @param {() => void} fire
 */
function quorvaneTimer(fire) {
  let generation = 0
  /** @type {ReturnType<typeof setTimeout> | null} */
  let timeout = null
  // Node has no clamp to avoid and runs setImmediate after pending I/O, as a browser does.
  /** @type {((run: () => void) => void)} */
  const nextTask =
    typeof setImmediate === 'function'
      ? (run) => {
          setImmediate(run)
        }
      : (run) => {
          setTimeout(run, 0)
        }
  const cancel = () => {
    generation++
    if (timeout !== null) clearTimeout(timeout)
    timeout = null
  }
  // setTimeout holds a signed 32-bit delay and fires at once beyond it; longer waits are
  // chained in steps it can hold.
  const longestTimeout = 2 ** 31 - 1
  /**
   * @param {number} remaining
   * @param {() => void} run
   */
  const wait = (remaining, run) => {
    if (remaining <= longestTimeout) timeout = setTimeout(run, remaining)
    else timeout = setTimeout(() => wait(remaining - longestTimeout, run), longestTimeout)
  }
  return {
    /** @param {number} delayMs */
    arm(delayMs) {
      cancel()
      const armed = generation
      const run = () => {
        if (armed === generation) {
          timeout = null
          fire()
        }
      }
      if (delayMs <= 0) nextTask(run)
      else wait(delayMs, run)
    },
    cancel,
  }
}

/**
 * Opens an engine session on this module instance.
 * @param {(message: any, transfer: ArrayBuffer[]) => void} onMessage receives every engine message
 * @returns {EngineHandle}
 */
Module['openEngine'] = function (onMessage) {
  /** @type {any} */
  let session = null
  const timer = quorvaneTimer(() => {
    if (session) session.fire()
  })
  session = new Module['EngineSession'](function (
    /** @type {string} */ text,
    /** @type {ArrayBufferView[]} */ buffers,
  ) {
    const decoded = quorvaneDecodeMessage(text, buffers)
    try {
      onMessage(decoded.message, decoded.transfer)
    } catch (error) {
      // An exception must not unwind through the engine's own frames (its C++ clean-up would
      // be skipped): report it from a fresh task instead.
      setTimeout(() => {
        throw error
      }, 0)
    }
  }, timer)
  /**
   * Answers a message the engine could not take, so that a request never waits for ever.
   * @param {unknown} message
   * @param {string} text
   */
  const refuse = (message, text) => {
    /** @type {Record<string, unknown>} */
    const reply = { type: 'error', message: text }
    if (message !== null && typeof message === 'object' && 'requestId' in message)
      reply.requestId = /** @type {any} */ (message).requestId
    onMessage(reply, [])
  }
  let open = true
  return {
    post(message) {
      if (!open) return
      let encoded
      try {
        encoded = quorvaneEncodeMessage(message)
      } catch (_error) {
        // A message JSON cannot describe (a BigInt, a cycle) is answered like any other
        // malformed message: an error, never a dead engine.
        refuse(message, 'Message illisible')
        return
      }
      try {
        session.post(encoded.text, encoded.buffers)
      } catch (error) {
        refuse(message, `Message non transmis au moteur : ${String(error)}`)
      }
    },
    close() {
      if (!open) return
      open = false
      session.close()
      session.delete()
      session = null
    },
  }
}
