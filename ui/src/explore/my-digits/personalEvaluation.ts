// Measures the engine's network on the learner's drawings and on the MNIST test set, then asks
// for its answer on every drawing. Requests go strictly one after another: the engine handles
// one message at a time anyway, and a long queue would hold back the live views meanwhile.
import type { Evaluation, EvaluationTarget, ImageSource, Inspection, UserDigit } from '@/core/types'
import type { DrawingAnswer } from './userDataLogic'

export interface PersonalEvaluation {
  personal: Evaluation
  test: Evaluation
  answers: Map<string, DrawingAnswer>
}

export interface EvaluationRequests {
  evaluate(on: EvaluationTarget): Promise<Evaluation>
  inspect(source: ImageSource): Promise<Inspection>
}

export async function evaluatePersonal(
  digits: readonly UserDigit[],
  engine: EvaluationRequests,
): Promise<PersonalEvaluation> {
  // The list may change while the requests run (the learner keeps drawing): work on a copy.
  const list = digits.slice()
  const personal = await engine.evaluate('user')
  const test = await engine.evaluate('test')
  const answers = new Map<string, DrawingAnswer>()
  for (const digit of list) {
    const input = Float32Array.from(digit.pixels, (byte) => byte / 255)
    const reply = await engine.inspect({ kind: 'pixels', input, label: digit.label })
    answers.set(digit.id, { prediction: reply.prediction, confidence: reply.probabilities[reply.prediction] })
  }
  return { personal, test, answers }
}
