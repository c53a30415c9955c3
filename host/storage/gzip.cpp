#include "gzip.h"

#include <algorithm>
#include <string>

#include <libdeflate.h>

#include "large_buffer.h"

namespace quorvane::storage {

namespace {

// DEFLATE cannot expand data more than about 1032 times; a trailer claiming more is
// not believed when sizing the first buffer.
constexpr std::size_t kMaxDeflateRatio = 1032;

class Decompressor {
  public:
    Decompressor() : handle_(libdeflate_alloc_decompressor()) {
        if (handle_ == nullptr) throw std::runtime_error("mémoire insuffisante pour décompresser");
    }
    ~Decompressor() { libdeflate_free_decompressor(handle_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    libdeflate_decompressor* get() const { return handle_; }

  private:
    libdeflate_decompressor* handle_;
};

// The last member's ISIZE field: its length modulo 2^32, exact for a single member
// under 4 GiB. Only a sizing hint.
std::size_t announcedLength(std::span<const std::uint8_t> compressed) {
    if (compressed.size() < 4) return 0;
    const std::uint8_t* tail = compressed.data() + compressed.size() - 4;
    return std::size_t{tail[0]} | std::size_t{tail[1]} << 8 | std::size_t{tail[2]} << 16 | std::size_t{tail[3]} << 24;
}

std::size_t firstCapacity(std::span<const std::uint8_t> compressed, std::size_t maxOutput) {
    const std::size_t believable = std::min(announcedLength(compressed), compressed.size() * kMaxDeflateRatio);
    return std::min(std::max(compressed.size() * 5 + 64, believable), maxOutput);
}

}  // namespace

std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> compressed, std::size_t maxOutput) {
    if (compressed.empty()) throw std::runtime_error("fichier vide");

    std::vector<std::uint8_t> output = reserveLargeBuffer(firstCapacity(compressed, maxOutput));
    output.resize(output.capacity());
    Decompressor decompressor;
    std::size_t consumed = 0;
    std::size_t produced = 0;

    // One member per turn; concatenated members form one stream, and anything after
    // the last member that is not a member itself is an error.
    while (consumed < compressed.size()) {
        std::size_t memberIn = 0;
        std::size_t memberOut = 0;
        const libdeflate_result result = libdeflate_gzip_decompress_ex(
            decompressor.get(), compressed.data() + consumed, compressed.size() - consumed, output.data() + produced,
            std::min(output.size(), maxOutput) - produced, &memberIn, &memberOut);
        if (result == LIBDEFLATE_SUCCESS) {
            consumed += memberIn;
            produced += memberOut;
            continue;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE) throw std::runtime_error("données gzip invalides ou tronquées");
        if (output.size() >= maxOutput) throw DecompressedTooLarge("plus de " + std::to_string(maxOutput) + " octets");
        // The member is inflated again from its start into the larger buffer.
        output.resize(std::min(output.size() * 2, maxOutput));
    }
    output.resize(produced);
    return output;
}

}  // namespace quorvane::storage
