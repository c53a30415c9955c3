/*
 * Turns an untyped setup message into a typed TrainingSetupRecord, or throws an EngineError
 * carrying the text for the part that failed. Two converters, asFiniteNumber and asInteger, decide
 * what counts as a number; the field readers add the lookup by name, and the require forms turn a
 * nullopt into an exception. readTrainingSetup goes through architecture, config, subset and the
 * remaining fields in that order, so the first bad part decides the text.
 */
#include "service/setup_record.h"

#include <cmath>

#include "core/engine_error.h"
#include "core/records_json.h"
#include "core/training_memory.h"

namespace quorvane {

namespace {

const std::string kSetupInvalid = "Réglage d’entraînement invalide";
const std::string kConfigInvalid = "Configuration d’entraînement invalide";
const std::string kSubsetInvalid = "Sous-ensemble invalide";

// Integers beyond this are refused: JavaScript numbers are exact only up to 2^53.
constexpr double kLargestInteger = 9007199254740992.0;

std::optional<double> asFiniteNumber(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<std::int64_t> asInteger(const json& value) {
    // Read in their own types: an unsigned 10^19 would wrap to a negative 64-bit integer.
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number > std::uint64_t(kLargestInteger)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    // is_number_integer() is also true for unsigned values, so the unsigned branch has to come
    // first.
    if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        if (number > std::int64_t(kLargestInteger) || number < -std::int64_t(kLargestInteger)) return std::nullopt;
        return number;
    }
    const auto number = asFiniteNumber(value);
    // A whole number stored as floating point is accepted: 3.0 gives 3, while 3.5 is refused. The
    // magnitude test also keeps the cast below within the 64-bit range.
    if (!number || std::floor(*number) != *number || std::fabs(*number) > kLargestInteger) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

double requireNumber(const json& object, const char* name, const std::string& failure) {
    const auto number = numberField(object, name);
    if (!number) throw EngineError(failure);
    return *number;
}

// Each field is required; none falls back to a default. Types are checked here, one field at a
// time, and the filled record then goes to validateTrainingConfig. The seed is read as a plain
// number, so a fractional one gets past this reader.
TrainingConfig readConfig(const json& config) {
    if (!config.is_object()) throw EngineError(kConfigInvalid);
    TrainingConfig result;
    result.learningRate = requireNumber(config, "learningRate", kConfigInvalid);
    result.momentum = requireNumber(config, "momentum", kConfigInvalid);
    result.weightDecay = requireNumber(config, "weightDecay", kConfigInvalid);
    result.batchSize = requireInteger(config, "batchSize", kConfigInvalid);
    result.epochs = requireInteger(config, "epochs", kConfigInvalid);
    result.seed = requireNumber(config, "seed", kConfigInvalid);
    result.logEvery = requireInteger(config, "logEvery", kConfigInvalid);
    validateTrainingConfig(result);
    return result;
}

// A null subset, like a null or absent field inside one, keeps the defaults of SubsetSpec; a value
// of the wrong type throws instead of being ignored.
SubsetSpec readSubset(const json& subset) {
    SubsetSpec result;
    if (subset.is_null()) return result;
    if (!subset.is_object()) throw EngineError(kSubsetInvalid);
    if (subset.contains("limit") && !subset["limit"].is_null()) {
        const auto limit = asInteger(subset["limit"]);
        if (!limit || *limit < 0) throw EngineError(kSubsetInvalid);
        result.limit = *limit;
    }
    if (subset.contains("classFractions") && !subset["classFractions"].is_null()) {
        const auto fractions = readNumbers(subset["classFractions"], kSubsetInvalid);
        if (fractions.size() != 10) throw EngineError(kSubsetInvalid);
        std::array<double, 10> values{};
        for (std::size_t k = 0; k < 10; ++k) {
            // A negative or non-finite share has no meaning as a quota.
            if (!std::isfinite(fractions[k]) || fractions[k] < 0) throw EngineError(kSubsetInvalid);
            values[k] = fractions[k];
        }
        // Assigned only once all ten shares have passed, one per digit class.
        result.classFractions = values;
    }
    if (subset.contains("includeUserDigits") && !subset["includeUserDigits"].is_null()) {
        if (!subset["includeUserDigits"].is_boolean()) throw EngineError(kSubsetInvalid);
        result.includeUserDigits = subset["includeUserDigits"].get<bool>();
    }
    return result;
}

}  // namespace

std::optional<std::int64_t> integerField(const json& message, const char* name) {
    // contains() must come before the lookup: operator[] on a const json object has undefined
    // behaviour when the key is absent.
    if (!message.is_object() || !message.contains(name)) return std::nullopt;
    return asInteger(message[name]);
}

std::optional<double> numberField(const json& message, const char* name) {
    if (!message.is_object() || !message.contains(name)) return std::nullopt;
    return asFiniteNumber(message[name]);
}

std::int64_t requireInteger(const json& message, const char* name, const std::string& failure) {
    const auto value = integerField(message, name);
    if (!value) throw EngineError(failure);
    return *value;
}

std::string requireText(const json& message, const char* name, const std::string& failure) {
    if (!message.is_object() || !message.contains(name) || !message[name].is_string()) throw EngineError(failure);
    return message[name].get<std::string>();
}

TrainingSetupRecord readTrainingSetup(const json& setup) {
    if (!setup.is_object()) throw EngineError(kSetupInvalid);
    TrainingSetupRecord record;
    // Copied whole, including keys this reader does not look at, because snapshots send this form
    // back as their "setup".
    record.raw = setup;
    if (!setup.contains("architecture")) throw EngineError("Architecture invalide");
    record.architecture = architectureFromJson(setup["architecture"]);
    // The engine's images are 28 × 28 and its labels 0 to 9: any other outer size would make
    // the passes read past an image or write past the output layer.
    if (record.architecture.inputSize != kImagePixels || record.architecture.outputSize != kClassCount) {
        throw EngineError("Architecture invalide");
    }
    if (!setup.contains("config")) throw EngineError(kConfigInvalid);
    record.config = readConfig(setup["config"]);
    // An absent subset is passed as a json null, which readSubset turns into the defaults.
    record.subset = readSubset(setup.contains("subset") ? setup["subset"] : json());
    record.validationSize = requireInteger(setup, "validationSize", kSetupInvalid);
    if (setup.contains("stopAfterBatches") && !setup["stopAfterBatches"].is_null()) {
        const auto stop = asInteger(setup["stopAfterBatches"]);
        // Absent or null leaves the limit unset; 0 is refused, so a stored limit is at least 1.
        if (!stop || *stop < 1) throw EngineError(kSetupInvalid);
        record.stopAfterBatches = *stop;
    }
    // Comes last because it needs both the architecture and the config already read and checked.
    requireTrainingMemory(record.architecture, record.config);
    return record;
}

}  // namespace quorvane
