#pragma once
// gzip (RFC 1952) decompression of a whole buffer with zlib.

#include <cstdint>
#include <span>
#include <vector>

namespace quorvane::storage {

// Decompresses every gzip member of the input in turn. The output starts with
// room for five times the input, which fits MNIST's files without regrowth in
// most cases. Throws std::runtime_error with zlib's description on bad data.
std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> compressed);

}  // namespace quorvane::storage
