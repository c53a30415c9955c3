#include "core/compact_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvane {

namespace {

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
// What to_chars(first, last, value) writes: the fewest significant digits that read back to
// the same double, in fixed or scientific notation, whichever is shorter (fixed on a tie).
std::string shortestDecimal(double value) {
    char scientific[40];
    int precision = 1;
    for (; precision <= 17; ++precision) {
        std::snprintf(scientific, sizeof scientific, "%.*e", precision - 1, value);
        if (std::strtod(scientific, nullptr) == value) break;
    }
    std::string text(scientific);
    const std::string sign = text[0] == '-' ? "-" : "";
    if (!sign.empty()) text.erase(0, 1);
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits = text.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int count = static_cast<int>(digits.size());

    std::string sci = digits.substr(0, 1);
    if (count > 1) sci += "." + digits.substr(1);
    char exponentText[8];
    std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    sci += exponentText;

    std::string fixed;
    if (exponent < 0) {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (exponent + 1 >= count) {
        fixed = digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return sign + (sci.size() < fixed.size() ? sci : fixed);
}
#endif

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";  // a diverged loss has no JSON form
        return;
    }
    if (value == 0) {
        out += '0';  // -0 included, as the interface's own JSON writer does
        return;
    }
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
    // The WebAssembly build's C++ library has no floating-point to_chars.
    out += shortestDecimal(value);
#else
    char buffer[32];
    // Without a format argument to_chars gives the shortest text that reads back exactly.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
#endif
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
                out +=
                    nlohmann::ordered_json(key).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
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
