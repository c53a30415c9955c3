// Storing a preprocessed drawing as a personal digit, shared by the experience view and the
// personal-digits view: the pad is cleared only once the host has kept the list, so a failed
// save leaves the drawing on the pad to try again.
import { errorText } from '@/core/engineClient'
import { toPixelBytes } from './preprocess'

export interface FilingSteps {
  /** Stores the digit (the store's addUserDigit). */
  add(label: number, pixels: Uint8Array): Promise<void>
  clearPad(): void
}

export type FilingOutcome = { ok: true } | { ok: false; message: string }

export async function fileDrawing(
  label: number,
  output: ArrayLike<number>,
  steps: FilingSteps,
): Promise<FilingOutcome> {
  try {
    await steps.add(label, toPixelBytes(output))
  } catch (failure) {
    return { ok: false, message: errorText(failure) }
  }
  steps.clearPad()
  return { ok: true }
}
