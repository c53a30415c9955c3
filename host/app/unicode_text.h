// Turning file-system names into text the interface can hold.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::app {

// Returns `bytes` as valid UTF-8: every byte sequence that is not well-formed UTF-8
// (stray continuation bytes, overlong forms, surrogates, code points past U+10FFFF,
// truncated sequences) becomes one U+FFFD per maximal ill-formed subpart.
std::string toValidUtf8(std::string_view bytes);

// A path as Unicode text; Linux file names are bytes and need not be UTF-8.
std::string pathText(const std::filesystem::path& path);

}  // namespace quorvane::app
