#pragma once
// Models that leave the data directory or come into it as files the learner chose: the import
// of a model file under a new id, and the file name an export suggests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane::storage {

// How many ids an import tries (the header's id at the given millisecond, then at each
// following one) before it gives up.
inline constexpr int kImportIdAttempts = 1000;

// Stores the model file `source` under a new id and returns it. The file is read whole (at
// most 256 MiB: "modèle trop volumineux"; "lecture : " and the system's text when it cannot be
// read), checked exactly as a saved body is, and stored under the id made from its header's
// name at `millisecondsSinceEpoch`, or the next millisecond whose id is free: a stored model is
// never replaced, not even by a writer racing this one.
std::string importModelFileAt(const std::filesystem::path& dataDir, const std::filesystem::path& source,
                              std::uint64_t millisecondsSinceEpoch);

// A model file outside the data directory, read whole: "modèle trop volumineux" past 256 MiB,
// "lecture : " and the system's text when it cannot be read. Not yet checked.
std::vector<std::uint8_t> readModelFile(const std::filesystem::path& source);

// The header's `name` when it is a non-empty text, else "modele".
std::string modelNameOf(const nlohmann::ordered_json& header);

// A file name for an exported model: the name with the extension (".qvmodel", ".onnx"), where
// what a file name cannot hold (a slash, a control character, the backslash and the characters
// other systems refuse) became "-", leading dots and spaces dropped, and the name cut to stay
// within 255 bytes at a character boundary. "Mon réseau" gives "Mon réseau.qvmodel".
std::string exportFileName(std::string_view name, std::string_view extension);

}  // namespace quorvane::storage
