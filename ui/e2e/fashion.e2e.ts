// Browser development mode on another genuine IDX set: Fashion-MNIST from its Debian package,
// named through QUORVANE_MNIST_DIR, loads exactly like the development digits.
import { existsSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { useE2E } from './harness'

const FASHION_DIR = '/usr/share/datasets/fashion-mnist'

describe('Fashion-MNIST through QUORVANE_MNIST_DIR', () => {
  const e2e = useE2E({ mnistDir: FASHION_DIR })

  it('reports the folder ready and loads 60 000 training and 10 000 test images at start-up', async () => {
    const { page } = e2e
    expect(existsSync(`${FASHION_DIR}/train-images-idx3-ubyte.gz`), 'dataset-fashion-mnist is installed').toBe(true)
    const status = await (await fetch(new URL('__dev/mnist/status', e2e.baseUrl))).json()
    expect(status.ready).toBe(true)
    expect(status.files.map((f: { present: boolean }) => f.present)).toEqual([true, true, true, true])
    await page.goto(e2e.baseUrl)
    // 26 MB of gzip decompressed and decoded: allow for a slow, shared machine.
    await page.waitForFunction(() => document.documentElement.dataset.mnist === 'loaded', undefined, {
      timeout: 90_000,
    })
    expect(await page.evaluate(() => document.documentElement.dataset.mnistCounts)).toBe('60000/10000')
  })

  it('serves only the four catalogue files', async () => {
    const outside = await fetch(new URL('__dev/mnist/file/..%2F..%2F..%2Fetc%2Fpasswd', e2e.baseUrl))
    expect(outside.status).toBe(404)
    const body = new Uint8Array(
      await (await fetch(new URL('__dev/mnist/file/t10k-labels-idx1-ubyte.gz', e2e.baseUrl))).arrayBuffer(),
    )
    expect([body[0], body[1]]).toEqual([0x1f, 0x8b]) // the gzip bytes themselves, not decoded by the server
  })
})
