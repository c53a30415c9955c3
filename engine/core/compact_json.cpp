#include "core/compact_json.h"

#include <charconv>
#include <cmath>

namespace quorvane {

namespace {

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";  // a diverged loss has no JSON form
        return;
    }
    if (value == 0) {
        out += '0';  // -0 included, as the interface's own JSON writer does
        return;
    }
    char buffer[32];
    // Without a format argument to_chars gives the shortest text that reads back exactly.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append(std::string& out, const nlohmann::ordered_json& value) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
        case Type::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ',';
                first = false;
                out += nlohmann::ordered_json(key).dump(-1, ' ', false,
                                                        nlohmann::ordered_json::error_handler_t::replace);
                out += ':';
                append(out, item);
            }
            out += '}';
            break;
        }
        case Type::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ',';
                first = false;
                append(out, item);
            }
            out += ']';
            break;
        }
        case Type::number_float:
            appendNumber(out, value.get<double>());
            break;
        case Type::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            break;
        case Type::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        case Type::string:
            // Invalid UTF-8 (only possible in a name given by a caller) becomes U+FFFD.
            out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            break;
        case Type::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        default:
            out += "null";  // null, and the binary or discarded kinds JSON text cannot hold
            break;
    }
}

}  // namespace

std::string compactJson(const nlohmann::ordered_json& value) {
    std::string out;
    append(out, value);
    return out;
}

}  // namespace quorvane
