#pragma once

// Engine messages are nlohmann::json values. Typed arrays (pixel bytes, float vectors) travel
// inside them as binary nodes whose subtype names the element type, so one tree carries a
// whole message and the edge (worker glue or native test) can turn each binary node back
// into the matching typed array without copying element by element.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane {

// Insertion-ordered, like the core's records: messages keep the field order they are built in.
using json = nlohmann::ordered_json;

enum class TypedKind : std::uint8_t {
    Uint8 = 1,
    Int8 = 2,
    Uint16 = 3,
    Int16 = 4,
    Uint32 = 5,
    Int32 = 6,
    Float32 = 7,
    Float64 = 8,
};

// Bytes per element of a kind.
std::size_t typedElementSize(TypedKind kind);

// Short wire names ("u8", "f32", ...) used by the JavaScript side; nullopt-like failure as false.
const char* typedKindName(TypedKind kind);
bool typedKindFromName(const std::string& name, TypedKind& kind);

// Kind of a binary node (Uint8 when it carries no subtype).
TypedKind typedKindOf(const json::binary_t& binary);

json float32Array(std::span<const float> values);
json uint8Array(std::span<const std::uint8_t> bytes);
json uint8Array(std::vector<std::uint8_t>&& bytes);

// True for a binary node or an array whose elements are all numbers.
bool isNumericList(const json& value);

// Element count of a binary node or array (0 for anything else).
std::size_t numericListLength(const json& value);

// Reads a binary node of any numeric kind, or an array of numbers, as doubles. Throws the
// given French text when the value is neither.
std::vector<double> readNumbers(const json& value, const std::string& failure);

// Takes the bytes of a Uint8 (or untyped) binary node without copying them; an array of
// integers 0–255 is accepted too. Throws the given text for anything else.
std::vector<std::uint8_t> takeBytes(json& value, const std::string& failure);

}  // namespace quorvane
