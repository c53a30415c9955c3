// Small IDX files for tests: a header in big-endian followed by the given element bytes.
export function idxFile(magic: number, dims: number[], body: ArrayLike<number> | number = 0): Uint8Array {
  const length = typeof body === 'number' ? body : body.length
  const bytes = new Uint8Array(4 + 4 * dims.length + length)
  const view = new DataView(bytes.buffer)
  view.setUint32(0, magic, false)
  dims.forEach((d, k) => view.setUint32(4 + 4 * k, d, false))
  if (typeof body !== 'number') bytes.set(Array.from(body), 4 + 4 * dims.length)
  return bytes
}

export function imageFile(count: number, fill = (i: number) => i % 256, side = 28): Uint8Array {
  const body = new Uint8Array(count * side * side)
  for (let i = 0; i < body.length; i++) body[i] = fill(i)
  return idxFile(2051, [count, side, side], body)
}

export function labelFile(labels: number[]): Uint8Array {
  return idxFile(2049, [labels.length], labels)
}
