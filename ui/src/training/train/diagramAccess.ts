// The network diagram for a learner who cannot see it or does not use a mouse: the sentence that
// stands for the drawing, and the neuron the arrow keys move the selection to.

export interface NeuronPick {
  /** 0 for the first hidden layer; sizes.length − 2 for the output layer. */
  layer: number
  neuron: number
}

/** "784 → 64 → 32 → 10, neurone 3 de la couche 1 sélectionné"; output neurones by their digit. */
export function diagramDescription(sizes: readonly number[], pick: NeuronPick | null): string {
  if (sizes.length < 2) return 'Aucun réseau'
  const shape = sizes.join(' → ')
  if (!pick || pick.layer < 0 || pick.layer > sizes.length - 2) return shape
  const which =
    pick.layer === sizes.length - 2
      ? `neurone de sortie « ${pick.neuron} »`
      : `neurone ${pick.neuron + 1} de la couche ${pick.layer + 1}`
  return `${shape}, ${which} sélectionné`
}

/**
 * Where an arrow key moves the selection: up and down along the layer, left and right to the
 * neighbouring layer (keeping the position, or the layer's last neuron when it is shorter). At an
 * edge the selection stays. Null for any other key: the key is left to the page.
 */
export function neuronAfterKey(key: string, sizes: readonly number[], pick: NeuronPick): NeuronPick | null {
  const lastLayer = sizes.length - 2
  if (lastLayer < 0) return null
  const clampTo = (value: number, max: number) => Math.max(0, Math.min(value, max))
  let layer = clampTo(pick.layer, lastLayer)
  let neuron = pick.neuron
  if (key === 'ArrowUp') neuron -= 1
  else if (key === 'ArrowDown') neuron += 1
  else if (key === 'ArrowLeft') layer = clampTo(layer - 1, lastLayer)
  else if (key === 'ArrowRight') layer = clampTo(layer + 1, lastLayer)
  else return null
  return { layer, neuron: clampTo(neuron, sizes[layer + 1] - 1) }
}
