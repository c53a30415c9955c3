/*
 * Turns the engine's configuration, history and evaluation structures into JSON, and reads an
 * architecture back with strict checks. Small converters handle one structure each, and
 * trainingRecord assembles several of them with a trainer's results into one object. Reading goes
 * through a single template for both JSON types; a field that is missing, mistyped or out of range
 * raises an EngineError. A timestamp formatter works from plain integer arithmetic.
 */
#include "core/records_json.h"

#include <cmath>
#include <cstdio>

#include "core/engine_error.h"

namespace quorvane {

namespace {

// An absent value is written as null, so the key is still present and readers can tell "not
// measured" from 0.
OrderedJson optionalNumber(const std::optional<double>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// Reads a whole number between 1 and kMaxLayerWidth. The value is taken as a double first, so
// 784.0 is accepted while 784.5 fails the floor test, and a huge number is refused before the
// conversion to int could overflow. The negated range test also refuses NaN.
template <typename Json>
int sizeField(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) throw EngineError("Architecture invalide");
    const double value = found->template get<double>();
    if (!(value >= 1 && value <= double(kMaxLayerWidth)) || std::floor(value) != value) {
        throw EngineError("Architecture invalide");
    }
    return int(value);
}

// Builds the architecture field by field and throws at the first bad one, so the caller never
// receives a partly filled result. validateArchitecture has the last word on the whole.
template <typename Json>
Architecture readArchitecture(const Json& value) {
    if (!value.is_object()) throw EngineError("Architecture invalide");
    Architecture arch;
    arch.inputSize = sizeField(value, "inputSize");
    arch.outputSize = sizeField(value, "outputSize");
    auto hidden = value.find("hidden");
    // The list's length is checked before any width is read, which bounds the loop below.
    if (hidden == value.end() || !hidden->is_array() || hidden->size() > kMaxHiddenLayers) {
        throw EngineError("Architecture invalide");
    }
    for (const auto& width : *hidden) {
        if (!width.is_number()) throw EngineError("Architecture invalide");
        const double size = width.template get<double>();
        // The same rule as sizeField, repeated because array elements have no key to look up.
        if (!(size >= 1 && size <= double(kMaxLayerWidth)) || std::floor(size) != size) {
            throw EngineError("Architecture invalide");
        }
        arch.hidden.push_back(int(size));
    }
    auto activation = value.find("activation");
    // Here the activation only has to be a string; its text goes to validateArchitecture with the
    // rest.
    if (activation == value.end() || !activation->is_string()) throw EngineError("Architecture invalide");
    arch.activation = activation->template get<std::string>();
    validateArchitecture(arch);
    return arch;
}

}  // namespace

// The keys are those readArchitecture looks up, so both must change together. OrderedJson keeps
// insertion order, which makes the order of these assignments the order of the output, here and in
// the converters below.
OrderedJson toJson(const Architecture& arch) {
    OrderedJson json;
    json["inputSize"] = arch.inputSize;
    json["hidden"] = arch.hidden;
    json["outputSize"] = arch.outputSize;
    json["activation"] = arch.activation;
    return json;
}

OrderedJson toJson(const Encoding& encoding) {
    OrderedJson json;
    json["width"] = encoding.width;
    json["height"] = encoding.height;
    json["scale"] = encoding.scale;
    return json;
}

OrderedJson toJson(const TrainingConfig& config) {
    OrderedJson json;
    json["learningRate"] = config.learningRate;
    json["momentum"] = config.momentum;
    json["weightDecay"] = config.weightDecay;
    json["batchSize"] = config.batchSize;
    json["epochs"] = config.epochs;
    json["seed"] = config.seed;
    json["logEvery"] = config.logEvery;
    return json;
}

OrderedJson toJson(const EpochRecord& record) {
    OrderedJson json;
    json["epoch"] = record.epoch;
    json["trainLoss"] = record.trainLoss;
    json["trainAccuracy"] = record.trainAccuracy;
    // The two validation figures are optional, unlike the training ones, and become null when
    // absent.
    json["valLoss"] = optionalNumber(record.valLoss);
    json["valAccuracy"] = optionalNumber(record.valAccuracy);
    json["durationMs"] = record.durationMs;
    return json;
}

OrderedJson toJson(const HistoryPoint& point) {
    OrderedJson json;
    json["epoch"] = point.epoch;
    json["batch"] = point.batch;
    json["samplesSeen"] = point.samplesSeen;
    json["loss"] = point.loss;
    json["accuracy"] = point.accuracy;
    json["gradNorm"] = point.gradNorm;
    json["tracked"] = point.tracked;
    json["elapsedMs"] = point.elapsedMs;
    return json;
}

OrderedJson toJson(const TrackedWeight& weight) {
    OrderedJson json;
    json["layer"] = weight.layer;
    json["neuron"] = weight.neuron;
    json["input"] = weight.input;
    return json;
}

OrderedJson toJson(const SampleRecord& sample) {
    OrderedJson json;
    json["index"] = sample.index;
    json["label"] = sample.label;
    json["prediction"] = sample.prediction;
    json["confidence"] = sample.confidence;
    json["loss"] = sample.loss;
    json["correct"] = sample.correct;
    return json;
}

OrderedJson toJson(const Phase& phase) {
    OrderedJson json;
    json["kind"] = phaseKindName(phase.kind);
    // The layer is meaningful for these two kinds only; for the others the key is left out instead
    // of written with a filler value.
    if (phase.kind == PhaseKind::Forward || phase.kind == PhaseKind::Backward) {
        json["layer"] = phase.layer;
    }
    return json;
}

// The confusion table becomes an array of rows in their stored order. `count` comes from the
// caller and is not checked against the table.
OrderedJson evaluationJson(const Evaluation& evaluation, std::int64_t count) {
    OrderedJson json;
    json["loss"] = evaluation.loss;
    json["accuracy"] = evaluation.accuracy;
    OrderedJson confusion = OrderedJson::array();
    for (const auto& row : evaluation.confusion) confusion.push_back(row);
    json["confusion"] = std::move(confusion);
    json["count"] = count;
    return json;
}

// Two overloads for the two JSON types, ordered and unordered, so that neither caller has to
// convert first.
Architecture architectureFromJson(const nlohmann::ordered_json& value) { return readArchitecture(value); }
Architecture architectureFromJson(const nlohmann::json& value) { return readArchitecture(value); }

// Builds a readable label from the options that are set, in a fixed order. A limit of 5000 with
// user digits gives "MNIST, limité à 5000 images, + dessins utilisateur".
std::string datasetDescription(const SubsetSpec& subset) {
    std::string text = "MNIST";
    if (subset.limit) text += ", limité à " + std::to_string(*subset.limit) + " images";
    if (subset.classFractions) text += ", classes déséquilibrées";
    if (subset.includeUserDigits) text += ", + dessins utilisateur";
    return text;
}

// Gathers what a finished or partial run has produced so far; the trainer is only read.
OrderedJson trainingRecord(const TrainingConfig& config, const SubsetSpec& subset, const Trainer& trainer,
                           std::int64_t validationSamples) {
    OrderedJson json;
    json["config"] = toJson(config);
    json["dataset"] = datasetDescription(subset);
    json["trainSamples"] = trainer.epochSize();
    json["validationSamples"] = validationSamples;
    // Starting from an explicit array makes a run without epochs give [] instead of null; the same
    // holds for the two lists below.
    OrderedJson epochs = OrderedJson::array();
    for (const EpochRecord& record : trainer.epochs()) epochs.push_back(toJson(record));
    json["epochs"] = std::move(epochs);
    OrderedJson history = OrderedJson::array();
    for (const HistoryPoint& point : trainer.history()) history.push_back(toJson(point));
    json["history"] = std::move(history);
    OrderedJson tracked = OrderedJson::array();
    for (const TrackedWeight& weight : trainer.tracked()) tracked.push_back(toJson(weight));
    json["tracked"] = std::move(tracked);
    json["durationMs"] = trainer.elapsedMs();
    return json;
}

std::string isoTimestampUtc(std::int64_t millisecondsSinceEpoch) {
    // Civil date from a day count (proleptic Gregorian), so no time-zone database is needed.
    std::int64_t days = millisecondsSinceEpoch / 86400000;
    std::int64_t msOfDay = millisecondsSinceEpoch % 86400000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms becomes day -1
    // with 86399999 ms, that is 23:59:59.999 on 31 December 1969.
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    // Moves day 0 to 1 March of year 0. Years then begin in March and the leap day falls at their
    // end, where it shifts no other month.
    days += 719468;
    // An era is 400 years, 146097 days. The offset for negative counts makes the division round
    // down, so dayOfEra stays between 0 and 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. For 1 January 1970, dayOfEra is 135080,
    // yearOfEra 369 and dayOfYear 306.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, month lengths repeat in groups of five totalling 153 days. Day 306 gives
    // monthIndex 10, then day 1 and month 1.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 369 + 4 × 400 + 1 = 1970.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", (long long)year,
                  (long long)month, (long long)day, (long long)(msOfDay / 3600000), (long long)(msOfDay / 60000 % 60),
                  (long long)(msOfDay / 1000 % 60), (long long)(msOfDay % 1000));
    return text;
}

}  // namespace quorvane
