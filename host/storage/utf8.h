#pragma once
// UTF-8 checks for text that comes from the file system or from stored files.

#include <string>
#include <string_view>

namespace quorvane::storage {

bool isValidUtf8(std::string_view text);

// Each run of bytes that form no valid character becomes one U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

}  // namespace quorvane::storage
