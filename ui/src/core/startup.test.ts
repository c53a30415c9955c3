import { beforeEach, describe, expect, it } from 'vitest'
import type { HostAdapter } from './hostAdapter'
import { runStartup } from './startup'
import { initialAppState } from './state'
import { appState, useHostAdapter } from './store'
import { fakeHost, freshEngine } from '@/testing/fakes'
import { imageFile, labelFile } from '@/testing/idxFixtures'
import type { MnistKey } from './types'

const files: Record<MnistKey, Uint8Array> = {
  'train-images': imageFile(1),
  'train-labels': labelFile([5]),
  'test-images': imageFile(1),
  'test-labels': labelFile([6]),
}

/** A host whose every operation notes its name, so the order of calls can be read back. */
function recordingHost(ready: boolean): { host: HostAdapter; calls: string[] } {
  const calls: string[] = []
  const host = fakeHost({
    dataLocation: async () => (calls.push('dataLocation'), '/d'),
    mnistStatus: async () => (calls.push('mnistStatus'), { directory: '/d/mnist', ready, files: [] }),
    userDigitsLoad: async () => (calls.push('userDigitsLoad'), '[]'),
    modelList: async () => (calls.push('modelList'), []),
    mnistRead: async (key) => (calls.push('mnistRead'), files[key].slice()),
  })
  return { host, calls }
}

describe('start-up sequence', () => {
  beforeEach(() => Object.assign(appState, initialAppState('test')))

  it('reads host info, user digits and models in turn, then MNIST when it is ready', async () => {
    const engine = freshEngine()
    const { host, calls } = recordingHost(true)
    useHostAdapter(host)
    await runStartup()
    expect(calls).toEqual([
      'dataLocation',
      'mnistStatus',
      'userDigitsLoad',
      'modelList',
      'mnistRead',
      'mnistRead',
      'mnistRead',
      'mnistRead',
    ])
    expect(engine.posted.map((p) => p.message.type)).toEqual(['userDigits', 'datasets', 'userDigits'])
  })

  it('leaves MNIST alone when the files are not all verified', async () => {
    freshEngine()
    const { host, calls } = recordingHost(false)
    useHostAdapter(host)
    await runStartup()
    expect(calls).not.toContain('mnistRead')
    expect(appState.train).toBeNull()
  })
})
