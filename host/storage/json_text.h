#pragma once
// JSON reader helpers shared by the stores.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvane::storage {

// The reader's description without nlohmann's "[json.exception.parse_error.101] " tag.
std::string jsonReaderMessage(const nlohmann::json::exception& error);

enum class JsonTopLevel { List, Other };

// Checks that the text is one JSON value and tells whether it is a list, without
// building the value: a 64 MiB list of digits would otherwise take several times
// its size in memory just to be checked. Throws StorageError "JSON invalide : ...".
JsonTopLevel checkJsonTopLevel(std::string_view text);

}  // namespace quorvane::storage
