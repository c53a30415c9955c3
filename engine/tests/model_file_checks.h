#pragma once
// The cases of model_file_checks.json as bytes, for the engine's and the host's tests: one
// table of the container checks and their texts that every reader of model files is held to.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane::model_file_checks {

struct Case {
    std::string what;
    std::vector<std::uint8_t> bytes;
    // Nothing when the bytes pass; a text ending in " : " is a prefix of the failure.
    std::optional<std::string> failure;
};

inline std::vector<std::uint8_t> caseBytes(const nlohmann::json& row) {
    std::string area = row.at("header").get<std::string>();
    area.append((4 - area.size() % 4) % 4, ' ');
    const std::uint32_t length = row.contains("declaredLength") ? row["declaredLength"].get<std::uint32_t>()
                                                                : static_cast<std::uint32_t>(area.size());
    // Sized first and filled in place, as the engine writes files.
    std::vector<std::uint8_t> bytes(4 + area.size() + row.value("payload", std::size_t(0)), 0);
    for (int b = 0; b < 4; ++b) bytes[b] = static_cast<std::uint8_t>(length >> (8 * b));
    std::memcpy(bytes.data() + 4, area.data(), area.size());
    if (row.contains("size")) bytes.resize(row["size"].get<std::size_t>(), ' ');
    return bytes;
}

// The cases that hold `reader` ("engine", "host" or "page") to an outcome.
inline std::vector<Case> casesFor(const std::string& reader) {
    std::ifstream file(QUORVANE_MODEL_FILE_CHECKS, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // Kept in a variable: a range over a member of a temporary would outlive the temporary.
    const nlohmann::json table = nlohmann::json::parse(text.str());
    std::vector<Case> cases;
    for (const auto& row : table.at("cases")) {
        if (!row.contains(reader)) continue;
        const auto& expected = row[reader];
        cases.push_back({row.at("what").get<std::string>(), caseBytes(row),
                         expected.is_null() ? std::nullopt : std::optional(expected.get<std::string>())});
    }
    return cases;
}

// Whether a reader's outcome (its failure text, nothing when it passed) is the expected one.
inline bool matches(const std::optional<std::string>& expected, const std::optional<std::string>& actual) {
    if (!expected || !actual) return expected == actual;
    if (!expected->ends_with(" : ")) return *expected == *actual;
    return actual->starts_with(*expected) && actual->size() > expected->size();
}

// The cases of `reader` on which `failureOf` (the failure text, nothing when the bytes pass)
// disagrees with the table, each with what it gave; empty when all agree.
inline std::vector<std::string> mismatches(
    const std::string& reader,
    const std::function<std::optional<std::string>(const std::vector<std::uint8_t>&)>& failureOf) {
    const std::vector<Case> cases = casesFor(reader);
    if (cases.empty()) return {"no case names the reader " + reader};
    std::vector<std::string> found;
    for (const Case& c : cases) {
        const std::optional<std::string> outcome = failureOf(c.bytes);
        if (!matches(c.failure, outcome)) found.push_back(c.what + ": " + outcome.value_or("(passes)"));
    }
    return found;
}

}  // namespace quorvane::model_file_checks
