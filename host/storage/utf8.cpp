/*
 * Validates and repairs UTF-8 with one shared decoder step. Both public functions walk the text by
 * the length that step returns, where 0 marks an invalid byte: the check stops there, while the
 * repair substitutes and moves on.
 */
#include "utf8.h"

#include <cstdint>

namespace quorvane::storage {

namespace {

// Length of the valid UTF-8 sequence at text[at], or 0 when none starts there.
// Overlong forms, surrogates and code points above U+10FFFF are invalid.
std::size_t validSequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return 1;

    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte excludes overlong forms after 0xE0 and surrogates, from U+D800,
        // after 0xED.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Guards the reads below against a character cut off by the end of the text.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = validSequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string replaceInvalidUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool inInvalidRun = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = validSequenceLength(text, at);
        if (length == 0) {
            if (!inInvalidRun) result += "\xEF\xBF\xBD";
            inInvalidRun = true;
            // Advancing one byte lets a valid character right after a bad one survive: C3 28
            // becomes U+FFFD followed by "(".
            ++at;
            continue;
        }
        inInvalidRun = false;
        result.append(text.substr(at, length));
        at += length;
    }
    return result;
}

}  // namespace quorvane::storage
