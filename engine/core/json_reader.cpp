/*
 * Scans the text for a NUL byte, then parses it under a callback that bounds nesting; both
 * refusals and the library's own errors leave as EngineError with the caller's prefix.
 */
#include "core/json_reader.h"

#include <algorithm>

#include "core/engine_error.h"

namespace quorvane {

namespace {

using Json = nlohmann::ordered_json;

// Thrown by the parse callback to abandon parsing at once; parseJsonText turns it into an
// EngineError.
struct TooDeep {};

// The reader's description without its "[json.exception.parse_error.101] " tag.
std::string readerDescription(const nlohmann::json::exception& error) {
    std::string text = error.what();
    // A message without a leading tag is returned whole.
    const std::size_t tagEnd = text.starts_with('[') ? text.find("] ") : std::string::npos;
    return tagEnd == std::string::npos ? text : text.substr(tagEnd + 2);
}

}  // namespace

Json parseJsonText(std::string_view text, const std::string& failurePrefix) {
    const auto nul = std::find(text.begin(), text.end(), '\0');
    if (nul != text.end()) {
        throw EngineError(failurePrefix + "octet nul en position " + std::to_string(nul - text.begin()));
    }
    // The depth given to the callback counts the containers around the one that starts.
    const auto boundDepth = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // With a limit of 64, the 64th nested container starts at depth 63 and passes; the 65th
        // starts at 64 and is refused.
        if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
        // Returning false would make the library discard the value.
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), boundDepth);
    } catch (const TooDeep&) {
        throw EngineError(failurePrefix + "imbrication de plus de " + std::to_string(kMaxJsonDepth) + " niveaux");
    } catch (const nlohmann::json::exception& error) {
        throw EngineError(failurePrefix + readerDescription(error));
    }
}

}  // namespace quorvane
