#pragma once
// The learner's drawn digits, kept as one JSON list text in "user-digits.json".
// The host stores the text byte for byte; the interface checks the records.

#include <cstdint>
#include <filesystem>

namespace quorvane::storage {

inline constexpr std::uint64_t kMaxUserDigitsBytes = 67108864;  // 64 MiB, inclusive

std::filesystem::path userDigitsPath(const std::filesystem::path& dataDir);

}  // namespace quorvane::storage
