/*
 * Reserves an empty byte vector and, where MADV_HUGEPAGE exists, advises the kernel about the
 * whole pages inside a large one.
 */
#include "large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quorvane::storage {

namespace {

constexpr std::size_t kWorthAdvising = std::size_t{4} << 20;  // below this, faults are cheap enough

}  // namespace

std::vector<std::uint8_t> reserveLargeBuffer(std::size_t capacity) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(capacity);
#ifdef MADV_HUGEPAGE
    if (buffer.capacity() >= kWorthAdvising) {
        const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
        // madvise needs a page-aligned start. Rounding inwards also spares neighbouring memory:
        // with 4096-byte pages, 0x1010 to 0x5010 becomes 0x2000 to 0x5000.
        const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
        const std::uintptr_t last = (begin + buffer.capacity()) & ~(pageSize - 1);
        // The result is ignored because the buffer works without the advice.
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return buffer;
}

}  // namespace quorvane::storage
