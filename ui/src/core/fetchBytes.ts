// A fetch whose body is read whole, for the fetching worker: reading a 47 MB answer on the
// page's thread held the window for most of a second.
import type { Worked } from './workerTaskAnswer'

export interface FetchRequest {
  url: string
  init: RequestInit
}

/** The answer's status and type, with its body. */
export interface FetchedBytes {
  ok: boolean
  status: number
  contentType: string
  body: ArrayBuffer
}

export async function fetchBytes({ url, init }: FetchRequest): Promise<Worked<FetchedBytes>> {
  const response = await fetch(url, init)
  const body = await response.arrayBuffer()
  const contentType = response.headers.get('Content-Type') ?? ''
  return { result: { ok: response.ok, status: response.status, contentType, body }, transfer: [body] }
}
