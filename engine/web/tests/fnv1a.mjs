// FNV-1a over 64 bits, as engine/service/tools/fnv1a.h computes it: typed arrays hashed as
// their bytes, numbers as the 8 bytes of their float64.

export class Fnv1a {
  hash = 0xcbf29ce484222325n
  bytes(view) {
    const bytes = new Uint8Array(view.buffer, view.byteOffset, view.byteLength)
    let hash = this.hash
    for (const byte of bytes) hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn
    this.hash = hash
  }
  number(value) {
    this.bytes(new Float64Array([value]))
  }
  hex() {
    return this.hash.toString(16).padStart(16, '0')
  }
}
