// The cells of the inspection's clickable neuron grid: colour by scale, readable text colour,
// label and tooltip.
import { activationColor, gradientColor, maxAbs, rgbaString, weightColor } from '@/core/colors'
import { formatDecimal } from '@/core/format'

export interface NeuronCell {
  index: number
  background: string
  dark: boolean
  text: string
  tooltip: string
}

export function neuronCells(
  values: ArrayLike<number>,
  mode: string,
  scale?: number | null,
  labels?: readonly string[] | null,
): NeuronCell[] {
  const s = scale ?? maxAbs(values)
  const colour = mode === 'activation' ? activationColor : mode === 'gradient' ? gradientColor : weightColor
  return Array.from(values, (v, index) => {
    const label = labels?.[index]
    return {
      index,
      background: rgbaString(colour(v, s)),
      // Dark text only on cells bright enough for it; with no scale every cell is background.
      dark: s > 0 && Math.abs(v) / s > 0.55,
      text: label ?? '',
      tooltip: `${label ?? `neurone ${index}`} : ${formatDecimal(v, 4)}`,
    }
  })
}
