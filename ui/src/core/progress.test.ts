import { describe, expect, it } from 'vitest'
import { applyDownloadEvent, failedForLackOfConnection } from './progress'
import type { DownloadEvent, DownloadFailureCause, FileProgress } from './types'

const key = 'train-images' as const

describe('applyDownloadEvent', () => {
  it.each<[string, FileProgress | undefined, DownloadEvent, FileProgress]>([
    [
      'start on a fresh entry',
      undefined,
      { kind: 'start', key, url: 'u', total: null },
      { state: 'téléchargement', received: 0, total: null, url: 'u' },
    ],
    [
      'start resets received',
      { state: 'échec miroir', received: 50, total: 9, url: 'a', message: 'm' },
      { kind: 'start', key, url: 'b', total: 90 },
      { state: 'téléchargement', received: 0, total: 90, url: 'b', message: 'm' },
    ],
    [
      'progress keeps the state',
      { state: 'téléchargement', received: 0, total: 90, url: 'b' },
      { kind: 'progress', key, received: 30, total: 90 },
      { state: 'téléchargement', received: 30, total: 90, url: 'b' },
    ],
    [
      'verified',
      { state: 'téléchargement', received: 90, total: 90 },
      { kind: 'verified', key, sha256: 'x' },
      { state: 'vérifié', received: 90, total: 90 },
    ],
    [
      'skipped on a fresh entry',
      undefined,
      { kind: 'skipped', key },
      { state: 'déjà présent', received: 0, total: null },
    ],
    [
      'mirror failure',
      undefined,
      { kind: 'mirrorFailed', key, url: 'u', cause: 'http', message: 'HTTP 500', detail: 'd', nextMirror: true },
      {
        state: 'échec miroir',
        received: 0,
        total: null,
        url: 'u',
        message: 'HTTP 500',
        detail: 'd',
        nextMirror: true,
        onlyOffline: false,
      },
    ],
    [
      'unknown kind',
      undefined,
      { kind: 'bizarre', key } as unknown as DownloadEvent,
      { state: 'attente', received: 0, total: null },
    ],
  ])('%s', (_, before, event, after) => {
    const result = applyDownloadEvent(before, event)
    expect(result).toEqual(after)
    expect(result).not.toBe(before) // a new record, so views redraw
  })
})

describe('failed for lack of a connection', () => {
  const failed = (cause: DownloadFailureCause, nextMirror: boolean): DownloadEvent => ({
    kind: 'mirrorFailed',
    key,
    url: 'u',
    cause,
    message: 'm',
    detail: 'd',
    nextMirror,
  })
  const after = (...events: DownloadEvent[]) =>
    failedForLackOfConnection({ [key]: events.reduce<FileProgress | undefined>(applyDownloadEvent, undefined) })

  it.each([
    ['both mirrors offline', [failed('offline', true), failed('offline', false)], true],
    ['the only mirror offline', [failed('offline', false)], true],
    ['offline, then refused', [failed('offline', true), failed('refused', false)], false],
    ['refused, then offline', [failed('refused', true), failed('offline', false)], false],
    ['the first mirror offline, the second still to come', [failed('offline', true)], false],
  ])('%s', (_, events, expected) => {
    expect(after(...(events as DownloadEvent[]))).toBe(expected)
  })
})
