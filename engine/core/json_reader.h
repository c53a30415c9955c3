#pragma once
// Reading JSON text that comes from outside the engine: model file headers and incoming
// messages. The JSON library stops at a NUL byte as if the text ended there, and accepts
// any nesting, while everything the engine later builds from a value (replies, snapshots,
// copies, the model header it writes) walks it recursively; both are refused here.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvane {

// Lists and objects nested deeper than this are refused. The engine's own records nest
// five levels at most.
inline constexpr int kMaxJsonDepth = 64;

// Parses the whole text as one JSON value. Throws EngineError(failurePrefix + description),
// the description being the JSON reader's own, or one of this reader's for a NUL byte or
// too deep a nesting.
nlohmann::ordered_json parseJsonText(std::string_view text, const std::string& failurePrefix);

}  // namespace quorvane
