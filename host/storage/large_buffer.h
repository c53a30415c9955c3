#pragma once
// Byte buffers of tens of megabytes (a decompressed MNIST file, a model) cost more
// in page faults than in the work done on them: filling 130 MB took about 0.75 s
// in 4 KiB pages on our machines and 0.03 s once the kernel backed it with 2 MiB
// pages. This asks for the large pages before the buffer is first touched.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane::storage {

// Returns an empty vector whose capacity is at least `capacity` bytes, with the
// kernel advised to back it with large pages. A hint only: it may be ignored.
std::vector<std::uint8_t> reserveLargeBuffer(std::size_t capacity);

}  // namespace quorvane::storage
