import { gzipSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'
import { gunzipInPage, inflateMoving } from './gunzip'
import { inflateOffThread } from './inflateOffThread'
import { fakeTaskWorker } from '@/testing/fakeTaskWorker'

const inWorker = () => fakeTaskWorker(inflateMoving).worker

describe('inflateOffThread', () => {
  it('inflates given bytes in the worker, moving them there', async () => {
    const content = Uint8Array.from({ length: 5000 }, (_, i) => (i * 7) % 256)
    const compressed = new Uint8Array(gzipSync(content))
    expect(await inflateOffThread(compressed, inWorker)).toEqual(content)
    expect(compressed.byteLength).toBe(0)
  })

  it('fails with the text the page’s own inflater gives', async () => {
    const garbage = () => Uint8Array.of(0x1f, 0x8b, 8, 0, 1, 2, 3)
    const inPage = await gunzipInPage(garbage()).catch((error: Error) => error.message)
    expect(inPage).not.toBe('')
    await expect(inflateOffThread(garbage(), inWorker)).rejects.toThrow(new Error(inPage as string))
  })
})
