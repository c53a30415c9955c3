/*
 * Packs numbers into binary JSON nodes and reads them back, with the node's subtype holding the
 * numeric value of the element kind. One table ties each kind to its wire name and element size,
 * and the lookups by kind, name and subtype all search it. Reading as doubles first checks the
 * value, then takes its length from the byte count, then converts element by element; taking bytes
 * moves the storage out instead.
 */
#include "service/typed_buffers.h"

#include <cmath>
#include <cstring>

#include "core/engine_error.h"

namespace quorvane {

namespace {

struct KindInfo {
    TypedKind kind;
    const char* name;
    std::size_t size;
};

// A new kind needs a row here and a case in elementAsDouble; without the row its subtype would be
// read as Uint8.
constexpr KindInfo kKinds[] = {
    {TypedKind::Uint8, "u8", 1},    {TypedKind::Int8, "i8", 1},     {TypedKind::Uint16, "u16", 2},
    {TypedKind::Int16, "i16", 2},   {TypedKind::Uint32, "u32", 4},  {TypedKind::Int32, "i32", 4},
    {TypedKind::Float32, "f32", 4}, {TypedKind::Float64, "f64", 8},
};

const KindInfo& infoOf(TypedKind kind) {
    for (const auto& info : kKinds) {
        if (info.kind == kind) return info;
    }
    return kKinds[0];
}

// The index counts elements, not bytes. Copying through memcpy avoids reading a T from an address
// that may not be aligned for it; the bytes are taken in the machine's own order.
template <typename T>
T readElement(const std::uint8_t* bytes, std::size_t index) {
    T value;
    std::memcpy(&value, bytes + index * sizeof(T), sizeof(T));
    return value;
}

// Does not check the index: callers keep it below numericListLength.
double elementAsDouble(const json::binary_t& binary, std::size_t index) {
    const std::uint8_t* bytes = binary.data();
    switch (typedKindOf(binary)) {
        case TypedKind::Uint8:
            return bytes[index];
        case TypedKind::Int8:
            return readElement<std::int8_t>(bytes, index);
        case TypedKind::Uint16:
            return readElement<std::uint16_t>(bytes, index);
        case TypedKind::Int16:
            return readElement<std::int16_t>(bytes, index);
        case TypedKind::Uint32:
            return readElement<std::uint32_t>(bytes, index);
        case TypedKind::Int32:
            return readElement<std::int32_t>(bytes, index);
        case TypedKind::Float32:
            return readElement<float>(bytes, index);
        case TypedKind::Float64:
            return readElement<double>(bytes, index);
    }
    return 0;
}

}  // namespace

std::size_t typedElementSize(TypedKind kind) { return infoOf(kind).size; }

const char* typedKindName(TypedKind kind) { return infoOf(kind).name; }

// On failure kind keeps the value it had.
bool typedKindFromName(const std::string& name, TypedKind& kind) {
    for (const auto& info : kKinds) {
        if (name == info.name) {
            kind = info.kind;
            return true;
        }
    }
    return false;
}

TypedKind typedKindOf(const json::binary_t& binary) {
    if (!binary.has_subtype()) return TypedKind::Uint8;
    for (const auto& info : kKinds) {
        // Compared at 64 bits, so a subtype of 263 is unknown rather than being cut down to 7
        // (Float32). Unknown subtypes are read as plain bytes.
        if (static_cast<std::uint64_t>(info.kind) == binary.subtype()) return info.kind;
    }
    return TypedKind::Uint8;
}

json float32Array(std::span<const float> values) {
    std::vector<std::uint8_t> bytes(values.size_bytes());
    // An empty span may have a null data(), which memcpy must not receive even for zero bytes.
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), values.size_bytes());
    return json::binary(std::move(bytes), static_cast<std::uint8_t>(TypedKind::Float32));
}

json uint8Array(std::span<const std::uint8_t> bytes) {
    // The temporary vector selects the moving overload below, so the bytes are copied once.
    return uint8Array(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

json uint8Array(std::vector<std::uint8_t>&& bytes) {
    return json::binary(std::move(bytes), static_cast<std::uint8_t>(TypedKind::Uint8));
}

// An empty array passes, since no element contradicts it.
bool isNumericList(const json& value) {
    if (value.is_binary()) return true;
    if (!value.is_array()) return false;
    for (const auto& element : value) {
        if (!element.is_number()) return false;
    }
    return true;
}

std::size_t numericListLength(const json& value) {
    if (value.is_binary()) {
        const auto& binary = value.get_binary();
        // The division rounds down: 10 bytes of Float32 count as 2 elements and the last 2 bytes
        // are not read.
        return binary.size() / typedElementSize(typedKindOf(binary));
    }
    return value.is_array() ? value.size() : 0;
}

std::vector<double> readNumbers(const json& value, const std::string& failure) {
    if (!isNumericList(value)) throw EngineError(failure);
    const std::size_t count = numericListLength(value);
    std::vector<double> numbers(count);
    if (value.is_binary()) {
        const auto& binary = value.get_binary();
        for (std::size_t i = 0; i < count; ++i) numbers[i] = elementAsDouble(binary, i);
    } else {
        for (std::size_t i = 0; i < count; ++i) numbers[i] = value[i].get<double>();
    }
    return numbers;
}

std::vector<std::uint8_t> takeBytes(json& value, const std::string& failure) {
    if (value.is_binary()) {
        auto& binary = value.get_binary();
        const TypedKind kind = typedKindOf(binary);
        // Checked before the move, so a refused node still holds its bytes.
        if (kind != TypedKind::Uint8) throw EngineError(failure);
        std::vector<std::uint8_t> bytes = std::move(static_cast<std::vector<std::uint8_t>&>(binary));
        // The node becomes null, so that it cannot pass for an empty byte array once its storage
        // is gone.
        value = nullptr;
        return bytes;
    }
    if (!value.is_array()) throw EngineError(failure);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_number()) throw EngineError(failure);
        const double number = element.get<double>();
        // Written as a negation so that NaN, which fails both comparisons, is refused. 255.0
        // passes; 12.5 is refused because its floor is 12.
        if (!(number >= 0 && number <= 255) || std::floor(number) != number) throw EngineError(failure);
        bytes.push_back(static_cast<std::uint8_t>(number));
    }
    return bytes;
}

}  // namespace quorvane
