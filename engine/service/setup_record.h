#pragma once

// Reading the fields of incoming messages. Every message comes from another thread and
// may be malformed; each reader checks the value before the engine uses it and fails with a
// French text, so a bad message becomes an "error" reply instead of corrupting the engine.

#include <cstdint>
#include <optional>
#include <string>

#include "core/network.h"
#include "core/selection.h"
#include "core/trainer.h"
#include "service/typed_buffers.h"

namespace quorvane {

// A TrainingSetup as the engine uses it, with the message's own form kept for snapshots.
struct TrainingSetupRecord {
    json raw;
    Architecture architecture;
    TrainingConfig config;
    SubsetSpec subset;
    std::int64_t validationSize = 0;
    std::optional<std::int64_t> stopAfterBatches;
};

// Fails with "Réglage d’entraînement invalide", "Architecture invalide",
// "Configuration d’entraînement invalide", "Sous-ensemble invalide", or the memory check's
// text for a network too large to train (core/training_memory.h).
TrainingSetupRecord readTrainingSetup(const json& setup);

// The field as an integer (a number with no fractional part, at most 2^53 in magnitude, the
// range JavaScript numbers hold exactly); nullopt when it is absent or anything else.
std::optional<std::int64_t> integerField(const json& message, const char* name);

// The field as a finite number; nullopt when it is absent or anything else.
std::optional<double> numberField(const json& message, const char* name);

// Same, failing with `failure` when absent or ill-typed.
std::int64_t requireInteger(const json& message, const char* name, const std::string& failure);
std::string requireText(const json& message, const char* name, const std::string& failure);

}  // namespace quorvane
