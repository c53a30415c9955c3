#pragma once
// Compact JSON text in the form the model files use: no whitespace, UTF-8 kept as is,
// integers (and doubles with an integral value) without a decimal point, other doubles in
// the shortest decimal form that reads back to the same double, non-finite numbers as null.
// Field order is the order of the ordered_json object.

#include <string>

#include <nlohmann/json.hpp>

namespace quorvane {

std::string compactJson(const nlohmann::ordered_json& value);

}  // namespace quorvane
