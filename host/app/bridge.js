// Injected by the host at document start in the top frame: the page's only way to reach
// the host. Calls travel as POST requests to the bridge endpoint; progress messages come
// back through deliver(), which the host calls with numbered messages and an end marker.
;(() => {
  'use strict'
  const ENDPOINT = 'quorvane://localhost/ipc/'
  const CHANNEL_KEY = '__quorvaneChannel'
  // How long a finished call waits for the end marker of its channels before releasing
  // them anyway; the host sends the marker before the answer, so this is only a safety net.
  const END_MARKER_GRACE_MS = 2000

  const channels = new Map()
  let nextChannelId = 1

  function channel(onMessage) {
    if (typeof onMessage !== 'function') throw new TypeError('channel() attend une fonction')
    const id = nextChannelId++
    let releaseEnded
    const state = {
      onMessage,
      expected: 0,
      pending: new Map(),
      ended: new Promise((resolve) => {
        releaseEnded = resolve
      }),
      release: null,
    }
    state.release = () => {
      channels.delete(id)
      releaseEnded()
    }
    channels.set(id, state)
    return Object.freeze({ [CHANNEL_KEY]: id })
  }

  function dispatch(state, message) {
    try {
      state.onMessage(message)
    } catch (error) {
      // One faulty listener must not stop the messages after it.
      setTimeout(() => {
        throw error
      })
    }
  }

  // Messages are handed on strictly by number: one that arrives early waits for the
  // ones before it. The host sends the end marker after its last message, so when the
  // marker arrives whatever still waits behind a gap (a message the host could not
  // deliver) is handed on in order and the channel is released.
  function deliver(id, index, message, isEnd) {
    const state = channels.get(id)
    if (!state || !Number.isInteger(index) || index < state.expected) return
    if (!isEnd) state.pending.set(index, message)
    while (state.pending.has(state.expected)) {
      const next = state.pending.get(state.expected)
      state.pending.delete(state.expected)
      state.expected += 1
      dispatch(state, next)
    }
    if (isEnd) {
      ;[...state.pending.keys()].sort((a, b) => a - b).forEach((key) => dispatch(state, state.pending.get(key)))
      state.pending.clear()
      state.release()
    }
  }

  function channelIdsIn(args) {
    if (!args || typeof args !== 'object' || ArrayBuffer.isView(args) || args instanceof ArrayBuffer) return []
    return Object.values(args)
      .filter((value) => value && typeof value === 'object' && Number.isInteger(value[CHANNEL_KEY]))
      .map((value) => value[CHANNEL_KEY])
  }

  function settleChannels(ids) {
    return Promise.all(
      ids.map((id) => {
        const state = channels.get(id)
        if (!state) return undefined
        const timer = setTimeout(state.release, END_MARKER_GRACE_MS)
        return state.ended.then(() => clearTimeout(timer))
      }),
    )
  }

  function requestFor(args) {
    // Raw bytes go as they are. Never as a Blob: the view's process cannot take one.
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes =
        args instanceof ArrayBuffer
          ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength)
      return {
        method: 'POST',
        headers: { 'Content-Type': 'application/octet-stream' },
        body: bytes,
      }
    }
    return {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args === undefined || args === null ? {} : args),
    }
  }

  // fetchWith: a large answer can be fetched elsewhere (a worker) than on the page's thread; it
  // takes fetch's arguments and gives what fetch gives.
  async function invoke(command, args, fetchWith) {
    const ids = channelIdsIn(args)
    let response
    try {
      response = await (fetchWith || fetch)(ENDPOINT + encodeURIComponent(String(command)), requestFor(args))
    } catch (error) {
      ids.forEach((id) => channels.get(id)?.release())
      throw 'pont de commandes injoignable : ' + (error && error.message ? error.message : String(error))
    }
    const type = response.headers.get('Content-Type') || ''
    const payload =
      response.ok && type.startsWith('application/octet-stream') ? await response.arrayBuffer() : await response.text()
    await settleChannels(ids)
    if (!response.ok) throw payload
    if (payload instanceof ArrayBuffer) return payload
    return payload === '' ? null : JSON.parse(payload)
  }

  const bridge = Object.freeze({ invoke, channel, deliver })
  Object.defineProperty(window, '__QUORVANE_BRIDGE__', {
    value: bridge,
    writable: false,
    configurable: false,
    enumerable: false,
  })
})()
