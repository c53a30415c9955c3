#pragma once
// JSON forms of the engine's records, with the field names and order of the model file
// header (and of the messages built from the same records).

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/evaluation.h"
#include "core/network.h"
#include "core/selection.h"
#include "core/trainer.h"

namespace quorvane {

using OrderedJson = nlohmann::ordered_json;

OrderedJson toJson(const Architecture& arch);
OrderedJson toJson(const Encoding& encoding);
OrderedJson toJson(const TrainingConfig& config);
OrderedJson toJson(const EpochRecord& record);  // null validation values when absent
OrderedJson toJson(const HistoryPoint& point);
OrderedJson toJson(const TrackedWeight& weight);
OrderedJson toJson(const SampleRecord& sample);
OrderedJson toJson(const Phase& phase);  // {"kind"} or {"kind","layer"}
// {loss, accuracy, confusion, count}: the `test` field of a model file.
OrderedJson evaluationJson(const Evaluation& evaluation, std::int64_t count);

// Reads an architecture record; fails with "Architecture invalide" on a missing or
// ill-typed field or a size out of range (validateArchitecture).
Architecture architectureFromJson(const nlohmann::ordered_json& value);
Architecture architectureFromJson(const nlohmann::json& value);

// "MNIST", then "limité à 500 images", "classes déséquilibrées", "+ dessins utilisateur"
// as they apply, joined with ", ".
std::string datasetDescription(const SubsetSpec& subset);

// The `training` record of a model file: config, dataset, trainSamples, validationSamples,
// epochs, history, tracked, durationMs.
OrderedJson trainingRecord(const TrainingConfig& config, const SubsetSpec& subset, const Trainer& trainer,
                           std::int64_t validationSamples);

// YYYY-MM-DDTHH:MM:SS.sssZ for a count of milliseconds since 1970-01-01T00:00:00Z.
std::string isoTimestampUtc(std::int64_t millisecondsSinceEpoch);

}  // namespace quorvane
