#include "unicode_text.h"

namespace quorvane::app {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `bytes[at]`, or the length of the
// maximal ill-formed prefix negated (always at least one byte is consumed).
int sequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;

    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return -1;
    }

    for (int i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return -i;
        const unsigned char next = byte(at + i);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (next < min || next > max) return -i;
    }
    return length;
}

}  // namespace

std::string toValidUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const int length = sequenceLength(bytes, at);
        if (length > 0) {
            text.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            text.append(kReplacement);
            at += static_cast<std::size_t>(-length);
        }
    }
    return text;
}

std::string pathText(const std::filesystem::path& path) {
#ifdef _WIN32
    // Windows names are UTF-16; unpaired surrogates are what cannot become text there.
    const std::u8string utf8 = path.u8string();
    return toValidUtf8(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
#else
    return toValidUtf8(path.native());
#endif
}

}  // namespace quorvane::app
