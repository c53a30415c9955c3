// libFuzzer entry for the engine's incoming messages: a text and its byte buffers, as they
// cross the WebAssembly edge. Whatever they hold, decoding either gives a message or throws
// EngineError with a French text, and a decoded message encodes again. The request number of
// any text is found without building it.
//
// Input: one byte for the number of buffers (0 to 3), one byte for each buffer's length,
// the buffers' bytes, then the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/engine_error.h"
#include "service/wire_format.h"

namespace {

struct Split {
    std::string text;
    std::vector<quorvane::json::binary_t> buffers;
};

Split split(const std::uint8_t* data, std::size_t size) {
    Split result;
    std::size_t at = 0;
    const std::size_t count = size > 0 ? data[at++] % 4 : 0;
    std::vector<std::size_t> lengths;
    for (std::size_t k = 0; k < count && at < size; ++k) lengths.push_back(data[at++]);
    for (const std::size_t length : lengths) {
        const std::size_t taken = std::min(length, size - at);
        result.buffers.emplace_back(std::vector<std::uint8_t>(data + at, data + at + taken));
        at += taken;
    }
    result.text.assign(reinterpret_cast<const char*>(data + at), size - at);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Split input = split(data, size);
    quorvane::requestIdOf(input.text);
    try {
        quorvane::json message = quorvane::decodeWire(input.text, std::move(input.buffers));
        quorvane::encodeWire(std::move(message));
    } catch (const quorvane::EngineError&) {}
    return 0;
}
