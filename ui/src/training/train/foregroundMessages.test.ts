import { describe, expect, it } from 'vitest'
import type { Snapshot } from '@/core/types'
import { foregroundPart } from './diagramPaint'
import { FOREGROUND_FIELDS } from './foregroundMessages'

describe('the snapshot fields copied to the painter', () => {
  it('are every field the foreground is painted from', () => {
    const snapshot = Object.fromEntries(
      ['sizes', 'phase', 'status', 'probabilities', 'layers', 'current', 'params', 'input', 'epoch'].map((f) => [
        f,
        f === 'layers' ? [] : null,
      ]),
    ) as unknown as Snapshot
    expect([...FOREGROUND_FIELDS].sort()).toEqual(Object.keys(foregroundPart(snapshot)).sort())
  })
})
