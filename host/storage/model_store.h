#pragma once
// The model store: one container file per model in "models", named by its id.
// The host never interprets the parameters; it only refuses byte strings that do
// not look like a container, and it builds every path from a checked id so that
// nothing the page sends can reach outside the models folder.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane::storage {

inline constexpr std::uint64_t kMaxModelBytes = 268435456;  // 256 MiB, inclusive

// The container checks in order; returns the parsed header object, its fields in the
// file's order, or throws StorageError with the first failing check's text.
nlohmann::ordered_json validateModel(std::span<const std::uint8_t> bytes);

// 1 to 80 characters, each an ASCII letter, digit, '-' or '_'.
bool isValidModelId(const std::string& id);

// "models/<id>.qvmodel" in the data directory; throws "identifiant de modèle
// invalide" before any path is built from a bad id.
std::filesystem::path modelPath(const std::filesystem::path& dataDir, const std::string& id);

// <milliseconds>-<slug of the header's name, at most 40 characters>.
std::string makeModelId(const nlohmann::ordered_json& header, std::uint64_t millisecondsSinceEpoch);

// Milliseconds since 1970-01-01 UTC, 0 when the clock is earlier: the time in new ids.
std::uint64_t millisecondsNow();

// modelSave with the clock given, so tests can pin the id.
std::string saveModelAt(const std::filesystem::path& dataDir, std::span<const std::uint8_t> body,
                        std::uint64_t millisecondsSinceEpoch);

}  // namespace quorvane::storage
