// libFuzzer entry for gzip reading (the MNIST files, downloaded or imported): any bytes are
// inflated within the allowed size or refused with a French std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "gzip.h"

namespace {
// Small enough that the fuzzer's memory limit is never the first to notice a bomb.
constexpr std::size_t kMaxOutput = 16 * 1024 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        quorvane::storage::gunzip(std::span(data, size), kMaxOutput);
    } catch (const std::runtime_error&) {}
    return 0;
}
