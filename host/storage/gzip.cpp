#include "gzip.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include <zlib.h>

#include "large_buffer.h"

namespace quorvane::storage {

namespace {

constexpr int kGzipOnlyWindow = 15 + 16;  // 15-bit window, gzip wrapper required

class Inflater {
  public:
    Inflater() {
        if (inflateInit2(&stream_, kGzipOnlyWindow) != Z_OK) {
            throw std::runtime_error(describe(Z_MEM_ERROR));
        }
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& stream() { return stream_; }

    std::string describe(int code) const {
        if (stream_.msg != nullptr) return stream_.msg;
        if (code == Z_BUF_ERROR) return "flux gzip tronqué";
        return zError(code);
    }

  private:
    z_stream stream_{};
};

}  // namespace

std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> compressed) {
    // zlib counts in 32-bit unsigned; feed it at most this much per call.
    constexpr std::size_t kMaxStep = std::numeric_limits<uInt>::max();

    std::vector<std::uint8_t> output = reserveLargeBuffer(compressed.size() * 5 + 64);
    output.resize(output.capacity());
    Inflater inflater;
    z_stream& stream = inflater.stream();
    std::size_t consumed = 0;
    std::size_t produced = 0;

    for (;;) {
        if (produced == output.size()) output.resize(output.size() * 2);
        const std::size_t inputLeft = compressed.size() - consumed;
        const std::size_t outputLeft = output.size() - produced;
        stream.next_in = const_cast<Bytef*>(compressed.data() + consumed);
        stream.avail_in = static_cast<uInt>(std::min(inputLeft, kMaxStep));
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(std::min(outputLeft, kMaxStep));
        const uInt inputGiven = stream.avail_in;
        const uInt outputGiven = stream.avail_out;

        const int code = inflate(&stream, Z_NO_FLUSH);
        consumed += inputGiven - stream.avail_in;
        produced += outputGiven - stream.avail_out;

        if (code == Z_STREAM_END) {
            // Concatenated members form one stream; anything else after the end is an error.
            if (consumed == compressed.size()) break;
            if (inflateReset(&stream) != Z_OK) throw std::runtime_error(inflater.describe(Z_STREAM_ERROR));
            continue;
        }
        if (code == Z_BUF_ERROR && stream.avail_out > 0) {
            // No progress possible with output room left: the input ended early.
            throw std::runtime_error(inflater.describe(Z_BUF_ERROR));
        }
        if (code != Z_OK && code != Z_BUF_ERROR) throw std::runtime_error(inflater.describe(code));
    }
    output.resize(produced);
    return output;
}

}  // namespace quorvane::storage
