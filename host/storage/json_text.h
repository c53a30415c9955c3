#pragma once
// Reading JSON texts that come from outside: model headers and the drawn-digit list. The
// JSON library stops at a NUL byte as if the text ended there, so "[]\0anything" would pass
// for a list, and it accepts any nesting, while replies built from a value (the model list)
// walk it recursively. Both are refused here: a text is one JSON value, nested at most
// kMaxJsonDepth levels.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvane::storage {

// The stored texts nest five levels at most.
inline constexpr int kMaxJsonDepth = 64;

// The reader's description without nlohmann's "[json.exception.parse_error.101] " tag.
std::string jsonReaderMessage(const nlohmann::json::exception& error);

// Parses the whole text; its objects keep their field order. Throws StorageError
// "JSON invalide : ..." with the reader's description or this reader's own.
nlohmann::ordered_json parseJsonText(std::string_view text);

enum class JsonTopLevel { List, Other };

// Makes the same checks and tells whether the value is a list, without building it: a
// 64 MiB list of digits would otherwise take several times its size in memory just to be
// checked. Throws StorageError "JSON invalide : ...".
JsonTopLevel checkJsonTopLevel(std::string_view text);

}  // namespace quorvane::storage
