// One neuron with three inputs: its figures, formula text and diagram geometry.
import { formatDecimal } from '@/core/format'
import { mixColor, rgbaString } from '@/core/colors'
import { applyActivation, type ActivationKind } from './netMath'

export interface NeuronState {
  x: [number, number, number]
  w: [number, number, number]
  b: number
  kind: ActivationKind
}

export function initialNeuron(): NeuronState {
  return { x: [0.9, 0.2, 0.6], w: [1.2, -1.5, 0.4], b: -0.3, kind: 'relu' }
}

/** z = b + Σ xᵢwᵢ, and a = f(z) stored in single precision as the engine stores activations. */
export function computeNeuron(s: NeuronState): { z: number; a: number } {
  let z = s.b
  for (let i = 0; i < 3; i++) z += s.x[i] * s.w[i]
  const a = applyActivation(s.kind, Float32Array.of(z), new Float32Array(1))[0]
  return { z, a }
}

export function neuronFormula(s: NeuronState): [string, string] {
  const { z, a } = computeNeuron(s)
  const products = s.w.map((w, i) => `${formatDecimal(w, 1)}×${formatDecimal(s.x[i], 2)}`).join(' + ')
  const fn = s.kind === 'relu' ? 'max(0, z)' : '1 / (1 + e^-z)'
  return [`z = ${products} + (${formatDecimal(s.b, 1)}) = ${formatDecimal(z, 3)}`, `a = ${fn} = ${formatDecimal(a, 3)}`]
}

const SKY: [number, number, number] = [56, 189, 248]
const ORANGE: [number, number, number] = [249, 115, 22]
const NEURON_BASE: [number, number, number] = [30, 41, 59]
const WHITE: [number, number, number] = [255, 255, 255]
const AMBER: [number, number, number] = [251, 191, 36]
const DARK_TEXT = 'rgb(11, 16, 32)'
const LIGHT_TEXT = 'rgb(226, 232, 240)'

export interface NeuronInputShape {
  label: string
  cy: number
  link: { x1: number; y1: number; x2: number; y2: number; stroke: string; opacity: number; width: number }
  fill: string
  textFill: string
  weightText: { x: number; y: number; text: string }
}

/** Drawing of the 420 × 220 diagram: the inputs on the left, the neuron at (320, 110). */
export function neuronDiagram(s: NeuronState) {
  const ys = [40, 110, 180]
  const inputs: NeuronInputShape[] = ys.map((y, i) => {
    const w = s.w[i]
    const strength = Math.min(Math.abs(w) / 2, 1)
    return {
      label: `x${i + 1}`,
      cy: y,
      link: {
        x1: 70,
        y1: y,
        x2: 300,
        y2: 110,
        stroke: rgbaString(w >= 0 ? SKY : ORANGE),
        opacity: 0.25 + 0.75 * strength,
        width: 1 + 6 * strength,
      },
      fill: rgbaString(mixColor(NEURON_BASE, WHITE, s.x[i])),
      textFill: s.x[i] > 0.55 ? DARK_TEXT : LIGHT_TEXT,
      weightText: { x: 175, y: (y + 110) / 2 - 6, text: `w${i + 1} = ${formatDecimal(w, 1)}` },
    }
  })
  const { a } = computeNeuron(s)
  return {
    inputs,
    output: {
      fill: rgbaString(mixColor(NEURON_BASE, AMBER, Math.min(Math.max(a, 0), 1))),
      textFill: a > 0.6 ? DARK_TEXT : LIGHT_TEXT,
      text: formatDecimal(a, 2),
      biasText: `b = ${formatDecimal(s.b, 1)}`,
    },
  }
}
