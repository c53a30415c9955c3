#pragma once
// gzip (RFC 1952) decompression of a whole buffer with libdeflate, which inflates
// MNIST's largest file two to three times faster than zlib.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

namespace quorvane::storage {

// The content would exceed the size the caller allowed.
class DecompressedTooLarge : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Decompresses every gzip member of the input in turn (the CRC-32 and length of each
// are checked). The output starts with room for five times the input, or the length
// the last member's trailer announces when larger, which fits MNIST's files at once.
// Throws std::runtime_error with a French description on bad data, and
// DecompressedTooLarge as soon as the content would pass maxOutput bytes.
std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> compressed,
                                 std::size_t maxOutput = std::numeric_limits<std::size_t>::max());

}  // namespace quorvane::storage
