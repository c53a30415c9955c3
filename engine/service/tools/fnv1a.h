#pragma once

// FNV-1a over 64 bits: the digest the parity and pinned runs use on both sides (the Node tests
// compute the same one in JavaScript). Numbers are hashed as the 8 bytes of their double.

#include <cstdint>
#include <cstring>

namespace quorvane {

class Fnv1a {
  public:
    void bytes(const std::uint8_t* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            hash_ ^= data[i];
            hash_ *= 0x100000001b3ULL;
        }
    }
    void number(double value) {
        std::uint8_t raw[8];
        std::memcpy(raw, &value, 8);
        bytes(raw, 8);
    }
    std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace quorvane
