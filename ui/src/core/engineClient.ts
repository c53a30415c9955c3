// The engine client: owns the engine worker, numbers requests and routes every message the
// engine sends. Only the store's actions talk to it; views never post to the engine.
import { markRaw, shallowRef } from 'vue'
import { appState, latestSnapshot } from './state'
import type { EngineInbound, EngineOutbound, EngineReply, PaintedAhead, Snapshot } from './types'

/** What the client needs of a worker; unit tests hand in a fake with the same shape. */
export interface EngineEndpoint {
  postMessage(message: unknown, transfer: Transferable[]): void
  onmessage: ((event: MessageEvent) => void) | null
  onerror?: ((event: ErrorEvent) => void) | null
}

type SnapshotListener = (snapshot: Snapshot) => void
type PaintedAheadListener = (snapshot: Snapshot, painted: PaintedAhead) => void

interface Pending {
  resolve: (reply: EngineReply) => void
  reject: (error: Error) => void
}

let endpoint: EngineEndpoint | null = null
// Messages posted before the worker is attached keep their order and leave on attachment.
let queued: Array<{ message: EngineInbound; transfer: Transferable[] }> = []
let nextRequestId = 1
const pending = new Map<number, Pending>()
const listeners = new Set<SnapshotListener>()
// The one component that asked the engine's worker to paint ahead (the diagram) takes the bitmaps.
let paintedAheadListener: PaintedAheadListener | null = null

/** The image counts of the engine's last "ready" answer: the engine holds MNIST. */
export const engineDatasets = shallowRef<{ trainCount: number; testCount: number } | null>(null)

/** Starts the real engine worker. Called once, when the interface's code loads. */
export function startEngineWorker(): EngineEndpoint {
  const worker = new Worker(new URL('../../../engine/web/engine.worker.ts', import.meta.url), {
    type: 'module',
  })
  attachEngine(worker as unknown as EngineEndpoint)
  return worker as unknown as EngineEndpoint
}

/** Connects the client to an engine endpoint and sends it whatever was posted before. */
export function attachEngine(target: EngineEndpoint): void {
  endpoint = target
  target.onmessage = (event: MessageEvent) => routeEngineMessage(event.data as EngineOutbound)
  target.onerror = (event: ErrorEvent) => {
    appState.lastError = `Le moteur de calcul a rencontré une erreur : ${event.message || 'script introuvable'}`
  }
  const waiting = queued
  queued = []
  for (const { message, transfer } of waiting) target.postMessage(message, transfer)
}

/** Forgets the endpoint, pending requests and listeners (a fresh client, for tests). */
export function resetEngineClient(): void {
  endpoint = null
  queued = []
  pending.clear()
  listeners.clear()
  paintedAheadListener = null
  engineDatasets.value = null
}

export function postToEngine(message: EngineInbound, transfer: Transferable[] = []): void {
  if (endpoint) endpoint.postMessage(message, transfer)
  else queued.push({ message, transfer })
}

/**
 * Posts build(n) under the next request number n and resolves with the engine's whole reply,
 * or fails with the engine's error text. There is no time-out: the engine answers every request.
 */
export function engineRequest<R extends EngineReply = EngineReply>(
  build: (requestId: number) => EngineInbound,
  transfer: Transferable[] = [],
): Promise<R> {
  const requestId = nextRequestId++
  return new Promise<R>((resolve, reject) => {
    pending.set(requestId, { resolve: resolve as (reply: EngineReply) => void, reject })
    postToEngine(build(requestId), transfer)
  })
}

export function onSnapshot(listener: SnapshotListener): () => void {
  listeners.add(listener)
  return () => {
    listeners.delete(listener)
  }
}

/** Takes the picture painted ahead with each snapshot, in place of any earlier taker. */
export function onPaintedAhead(listener: PaintedAheadListener): () => void {
  paintedAheadListener = listener
  return () => {
    if (paintedAheadListener === listener) paintedAheadListener = null
  }
}

/** Host failures arrive as plain texts, engine failures as Error objects: one text for both. */
export function errorText(value: unknown): string {
  if (value instanceof Error) return value.message
  if (value && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message
  }
  return String(value)
}

export function routeEngineMessage(message: EngineOutbound): void {
  switch (message.type) {
    case 'snapshot':
      return deliverSnapshot(message.snapshot)
    case 'error':
      return failRequest(message.requestId, message.message)
    case 'ready':
      engineDatasets.value = { trainCount: message.trainCount, testCount: message.testCount }
      return
    default:
      return resolveRequest(message)
  }
}

// The picture painted ahead leaves the snapshot first: snapshots stay plain data that can be
// copied, and a bitmap nobody takes is released at once. Then the history, the holder and the
// listeners: a listener sees the new history and the new latestSnapshot.
function deliverSnapshot(snapshot: Snapshot): void {
  const painted = snapshot.paintedAhead
  if (painted) {
    delete snapshot.paintedAhead
    if (paintedAheadListener) paintedAheadListener(snapshot, painted)
    else painted.bitmap.close()
  }
  for (const point of snapshot.newHistory ?? []) appState.history.push(markRaw(point))
  latestSnapshot.value = markRaw(snapshot)
  for (const listener of [...listeners]) listener(snapshot)
}

function failRequest(requestId: number | undefined, text: string): void {
  const waiting = requestId === undefined ? undefined : pending.get(requestId)
  if (!waiting) {
    appState.lastError = text
    return
  }
  pending.delete(requestId!)
  waiting.reject(new Error(text))
}

function resolveRequest(message: EngineOutbound): void {
  const requestId = (message as { requestId?: unknown }).requestId
  if (typeof requestId !== 'number') return
  const waiting = pending.get(requestId)
  if (!waiting) return
  pending.delete(requestId)
  waiting.resolve(message as EngineReply)
}
