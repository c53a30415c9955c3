#pragma once
// The learner's drawn digits, kept as one JSON list text in "user-digits.json".
// The host stores the text byte for byte; the interface checks the records.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quorvane::storage {

inline constexpr std::uint64_t kMaxUserDigitsBytes = 67108864;  // 64 MiB, inclusive

std::filesystem::path userDigitsPath(const std::filesystem::path& dataDir);

// What a list text must be to be stored: within the size limit, and one JSON list. Throws
// StorageError with the learner's French text.
void checkUserDigitsText(std::string_view json);

}  // namespace quorvane::storage
