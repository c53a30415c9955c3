import { describe, expect, it } from 'vitest'
import type { Evaluation, EvaluationTarget, ImageSource, Inspection, UserDigit } from '@/core/types'
import { evaluatePersonal } from './personalEvaluation'

const digit = (id: string, label: number, byte: number): UserDigit => ({
  id,
  label,
  pixels: new Array(784).fill(byte),
  createdAt: '',
})

describe('evaluatePersonal', () => {
  it('asks user, then test, then one drawing at a time, and records each answer', async () => {
    const log: string[] = []
    let open = 0
    const later = async <T>(value: T): Promise<T> => {
      open++
      expect(open).toBe(1)
      await new Promise((resolve) => setTimeout(resolve, 1))
      open--
      return value
    }
    const engine = {
      evaluate: (on: EvaluationTarget) => {
        log.push(on)
        return later({ accuracy: on === 'user' ? 0.5 : 0.9 } as Evaluation)
      },
      inspect: (source: ImageSource) => {
        const s = source as Extract<ImageSource, { kind: 'pixels' }>
        log.push(`inspect ${s.label} ${s.input[0].toFixed(2)}`)
        const prediction = s.label === 7 ? 1 : s.label!
        const probabilities = new Float32Array(10).fill(0.05)
        probabilities[prediction] = 0.55
        return later({ prediction, probabilities } as unknown as Inspection)
      },
    }
    const result = await evaluatePersonal([digit('a', 7, 255), digit('b', 2, 51)], engine)
    expect(log).toEqual(['user', 'test', 'inspect 7 1.00', 'inspect 2 0.20'])
    expect(result.personal.accuracy).toBe(0.5)
    expect(result.test.accuracy).toBe(0.9)
    expect(result.answers.get('a')?.prediction).toBe(1)
    expect(result.answers.get('a')?.confidence).toBeCloseTo(0.55, 6)
    expect(result.answers.get('b')?.prediction).toBe(2)
  })

  it('stops at the first failure with the engine’s message', async () => {
    const engine = {
      evaluate: () => Promise.reject(new Error('Aucun dessin enregistré')),
      inspect: () => Promise.reject(new Error('never asked')),
    }
    await expect(evaluatePersonal([digit('a', 1, 0)], engine)).rejects.toThrow('Aucun dessin enregistré')
  })
})
