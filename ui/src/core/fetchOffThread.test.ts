import { afterEach, describe, expect, it, vi } from 'vitest'
import { fetchBytes } from './fetchBytes'
import { fetchOffThread } from './fetchOffThread'
import { fakeTaskWorker } from '@/testing/fakeTaskWorker'

const inWorker = () => fakeTaskWorker(fetchBytes).worker

afterEach(() => vi.unstubAllGlobals())

describe('fetchOffThread', () => {
  it('reads like the answer itself: status, type, body or text, with the request passed as given', async () => {
    const fetch = vi.fn(
      async () => new Response('Fichier MNIST absent', { status: 404, headers: { 'Content-Type': 'text/plain' } }),
    )
    vi.stubGlobal('fetch', fetch)
    const init = { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"key":"train-images"}' }
    const answer = await fetchOffThread('quorvane://localhost/ipc/mnist_read', init, inWorker)
    expect([answer.ok, answer.status, answer.headers.get('Content-Type')]).toEqual([false, 404, 'text/plain'])
    expect(await answer.text()).toBe('Fichier MNIST absent')
    expect(fetch).toHaveBeenCalledWith('quorvane://localhost/ipc/mnist_read', init)
  })

  it('hands over the body bytes moved, and a failed fetch as its text', async () => {
    vi.stubGlobal('fetch', async () => new Response(Uint8Array.of(7, 8, 9)))
    const answer = await fetchOffThread('x', {}, inWorker)
    expect(Array.from(new Uint8Array(await answer.arrayBuffer()))).toEqual([7, 8, 9])
    vi.stubGlobal('fetch', async () => Promise.reject(new TypeError('Load failed')))
    await expect(fetchOffThread('x', {}, inWorker)).rejects.toThrow(new Error('Load failed'))
  })
})
