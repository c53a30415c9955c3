// The training view's keyboard: Space runs or pauses, E, I and B step by phase, image and batch.
// Decided from the key's physical code, so that the letters work whatever the keyboard layout.
import type { StepKind } from '@/core/types'

export type KeyAction = { kind: 'pause' } | { kind: 'run' } | { kind: 'step'; step: StepKind }

export interface KeyContext {
  hasNetwork: boolean
  running: boolean
  done: boolean
  /** A modal dialog is open: keys belong to it, not to the training behind it. */
  modalOpen?: boolean
}

const STEP_KEYS: Record<string, StepKind> = { KeyE: 'phase', KeyI: 'sample', KeyB: 'batch' }

/**
 * True when the key belongs to what the learner is typing or choosing: any input (text, number,
 * check box, slider), a list or a text area. Buttons are not fields: Space there drives training.
 */
export function isFieldTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false
  const tag = (target as Element).tagName.toUpperCase()
  return tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA' || (target as HTMLElement).isContentEditable === true
}

/**
 * What a key does, and whether its default action is prevented. `null` means the key is not ours
 * (no network, a field, another key): the page handles it as usual.
 */
export function trainingKeyAction(code: string, context: KeyContext): { action: KeyAction; prevent: true } | null {
  if (!context.hasNetwork || context.modalOpen) return null
  if (code === 'Space') {
    if (context.running) return { action: { kind: 'pause' }, prevent: true }
    // At the end there is nothing to run: Space goes back to the page, so a focused button
    // can still be pressed with it.
    if (context.done) return null
    return { action: { kind: 'run' }, prevent: true }
  }
  const step = STEP_KEYS[code]
  if (step && !context.running && !context.done) return { action: { kind: 'step', step }, prevent: true }
  return null
}
