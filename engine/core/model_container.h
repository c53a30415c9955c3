#pragma once
// The model file: [u32 H][H bytes: compact JSON header + 0..3 spaces][payload floats]
// All numbers little-endian. The payload holds the network's flat parameter vector, then
// each checkpoint's full vector in the header's order; the header's `checkpoints` entries
// give each one's offset, counted in floats from the payload start (P × (k + 1)).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/network.h"

namespace quorvane {

struct Checkpoint {
    std::int64_t epoch = 0;     // completed epochs when the copy was taken
    std::vector<float> params;  // flat parameter vector
};

struct ModelHeaderFields {
    std::string name;
    std::string createdAt;  // isoTimestampUtc()
    Architecture architecture;
    Encoding encoding;
    nlohmann::ordered_json training;  // object or null
    nlohmann::ordered_json test;      // {loss, accuracy, confusion, count}
};

struct LoadedModel {
    nlohmann::ordered_json meta;  // the whole header as read
    Network network;
    std::vector<std::vector<float>> checkpoints;  // in header order
};

namespace ModelContainer {

// Fails with "Plateforme big-endian non prise en charge" or "Checkpoint <epoch> incohérent"
// (a checkpoint whose vector length is not the network's parameter count).
std::vector<std::uint8_t> write(const ModelHeaderFields& fields, const Network& network,
                                std::span<const Checkpoint> checkpoints);

// Every failure throws EngineError with its French message ("JSON invalide : " and the JSON
// reader's description for a malformed header); no input, however truncated, oversized,
// nested or inconsistent, crashes it.
LoadedModel read(std::span<const std::uint8_t> bytes);

// The header alone, after every check `read` makes, without copying the payload: the export
// reply shows the header a later load will see at no cost in memory.
nlohmann::ordered_json readHeader(std::span<const std::uint8_t> bytes);

// Spaces after a JSON text of jsonBytes bytes so the payload starts on a multiple of 4.
std::size_t headerPadding(std::size_t jsonBytes);

}  // namespace ModelContainer

}  // namespace quorvane
