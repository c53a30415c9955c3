/*
 * Replays a training script on slices of the digits dataset and condenses the replies into a
 * 16-digit hexadecimal text. `runPinned` drives the service with a manual clock and returns its
 * messages in order; `pinnedDigest` picks the last reply of each needed type and feeds the values
 * to one running FNV-1a hash. The helpers share that hash, so the order of their calls and of the
 * fields inside them is part of the digest: reordering either invalidates the stored ones.
 */
#include "tools/pinned_runs.h"

#include <cstdio>

#include "service/engine_service.h"
#include "tests/manual_environment.h"
#include "tools/fnv1a.h"

namespace quorvane {

namespace {

// `range` is a half-open pair of item positions that must lie within the dataset: [100, 150] takes
// items 100 to 149 and gives a count of 50. Image offsets are multiplied by `kImagePixels`, since
// the images lie end to end; labels take one byte each.
json datasetSlice(const Dataset& digits, const json& range, const char* name) {
    const std::size_t begin = range.at(0).get<std::size_t>();
    const std::size_t end = range.at(1).get<std::size_t>();
    std::vector<std::uint8_t> images(digits.images.begin() + begin * kImagePixels,
                                     digits.images.begin() + end * kImagePixels);
    std::vector<std::uint8_t> labels(digits.labels.begin() + begin, digits.labels.begin() + end);
    return {{"name", name},
            {"count", end - begin},
            {"width", kImageSide},
            {"height", kImageSide},
            {"images", uint8Array(std::move(images))},
            {"labels", uint8Array(std::move(labels))}};
}

// Returns a pointer into `outbox`, or null when no message has that type; it must not outlive the
// vector or a change to it.
const json* lastOfType(const std::vector<json>& outbox, const char* type) {
    const json* found = nullptr;
    for (const json& message : outbox) {
        if (message["type"] == type) found = &message;
    }
    return found;
}

// Anything that is not a number, such as a null validation loss, counts as -1, so an absent value
// still takes its eight bytes in the hash.
void hashNumber(Fnv1a& hash, const json& value) { hash.number(value.is_number() ? value.get<double>() : -1.0); }

// Hashes the raw stored bytes without converting them, so a change in the last bit of a single
// float shows. A value that is not binary makes `get_binary` throw.
void hashArray(Fnv1a& hash, const json& value) {
    const json::binary_t& bytes = value.get_binary();
    hash.bytes(bytes.data(), bytes.size());
}

void hashNumbers(Fnv1a& hash, const json& list) {
    for (const json& value : list) hashNumber(hash, value);
}

void hashArrays(Fnv1a& hash, const json& list) {
    for (const json& value : list) hashArray(hash, value);
}

void hashSnapshot(Fnv1a& hash, const json& snapshot) {
    hashArray(hash, snapshot["params"]);
    hashNumbers(hash, snapshot["lastUpdate"]["gradNorm"]);
    hashNumbers(hash, snapshot["lastUpdate"]["maxWeightDelta"]);
    hashNumber(hash, snapshot["running"]["loss"]);
    hashNumber(hash, snapshot["running"]["accuracy"]);
    for (const json& layer : snapshot["layers"]) {
        for (const char* field : {"z", "a", "dz"}) hashArray(hash, layer[field]);
    }
}

// Goes through all snapshots, not just the last, because each carries its own `newHistory` points.
void hashHistory(Fnv1a& hash, const std::vector<json>& outbox) {
    for (const json& message : outbox) {
        if (message["type"] != "snapshot") continue;
        for (const json& point : message["snapshot"]["newHistory"]) {
            for (const char* field : {"epoch", "batch", "samplesSeen", "loss", "accuracy"})
                hashNumber(hash, point[field]);
            hashNumbers(hash, point["gradNorm"]);
            hashNumbers(hash, point["tracked"]);
        }
    }
}

void hashEpochs(Fnv1a& hash, const json& snapshot) {
    for (const json& record : snapshot["epochs"]) {
        for (const char* field : {"epoch", "trainLoss", "trainAccuracy", "valLoss", "valAccuracy"}) {
            hashNumber(hash, record[field]);
        }
    }
}

void hashInspection(Fnv1a& hash, const json& inspection) {
    hashArrays(hash, inspection["z"]);
    hashArrays(hash, inspection["a"]);
    hashArray(hash, inspection["probabilities"]);
    hashNumber(hash, inspection["prediction"]);
    hashNumber(hash, inspection["loss"]);
    hashArrays(hash, inspection["dz"]);
    hashArray(hash, inspection["dInput"]);
    hashArray(hash, inspection["saliency"]);
}

void hashEvaluation(Fnv1a& hash, const json& evaluation) {
    hashNumber(hash, evaluation["loss"]);
    hashNumber(hash, evaluation["accuracy"]);
    for (const json& row : evaluation["confusion"]) hashNumbers(hash, row);
}

}  // namespace

std::vector<json> runPinned(const Dataset& digits, const json& data, const json& steps, const json& setup) {
    ManualEnvironment environment;
    // The clock moves only through reads and fired timers, so timing decisions in the service do
    // not depend on the speed of the machine.
    environment.advancePerRead = 0.01;
    std::vector<json> outbox;
    EngineService service(environment, [&](json&& message) { outbox.push_back(std::move(message)); });
    // Fires timers until none is pending before the next message goes out. Without this, the
    // inspection and evaluation could be requested while the fast run still had work scheduled.
    auto send = [&](json message) {
        service.handle(std::move(message));
        while (environment.fireTimer(service)) {}
    };

    send({{"type", "datasets"},
          {"train", datasetSlice(digits, data.at("train"), "MNIST entraînement")},
          {"test", datasetSlice(digits, data.at("test"), "MNIST test")}});
    json drawings = datasetSlice(digits, data.at("drawings"), "dessins");
    // Only the pixels and labels are moved out of the slice; its name, count and size are not part
    // of this message.
    send(
        {{"type", "userDigits"}, {"images", std::move(drawings["images"])}, {"labels", std::move(drawings["labels"])}});
    send({{"type", "setup"}, {"setup", setup}});
    for (const json& kind : steps) send({{"type", "step"}, {"kind", kind}});
    send({{"type", "run"}, {"mode", "fast"}, {"imagesPerSecond", 5}});
    // The queries come after training, so they describe the network the run ended with. The
    // checkpoint request then asks for the parameters of epoch 1.
    send({{"type", "inspect"}, {"requestId", 1}, {"source", {{"kind", "test"}, {"index", 0}}}});
    send({{"type", "evaluate"}, {"requestId", 2}, {"on", "test"}});
    send({{"type", "checkpoint"}, {"requestId", 3}, {"epoch", 1}});
    return outbox;
}

std::string pinnedDigest(const std::vector<json>& outbox) {
    const json* snapshot = lastOfType(outbox, "snapshot");
    const json* inspection = lastOfType(outbox, "inspection");
    const json* evaluation = lastOfType(outbox, "evaluation");
    const json* checkpoint = lastOfType(outbox, "checkpointParams");
    // This text can never equal a digest of 16 hexadecimal digits, so an incomplete run fails the
    // comparison instead of matching by chance.
    if (!snapshot || !inspection || !evaluation || !checkpoint) return "incomplete run";

    Fnv1a hash;
    hashSnapshot(hash, (*snapshot)["snapshot"]);
    // History needs the whole outbox, whereas the epoch records are read from the same last
    // snapshot as the parameters.
    hashHistory(hash, outbox);
    hashEpochs(hash, (*snapshot)["snapshot"]);
    hashInspection(hash, (*inspection)["inspection"]);
    hashEvaluation(hash, (*evaluation)["evaluation"]);
    hashArray(hash, (*checkpoint)["params"]);
    // Sixteen digits and the terminating zero. Padding keeps the length fixed: a hash of 0xab
    // becomes 00000000000000ab.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.value()));
    return text;
}

}  // namespace quorvane
