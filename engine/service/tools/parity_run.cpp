/*
 * Builds a fixed list of engine messages and reduces the engine's replies to one 64-bit digest.
 * The caller sends the messages in order, collects the replies in an outbox and hands that to
 * `parityDigest`. Final weights and epoch records come from the last snapshot, while history
 * points are gathered from all snapshots. The digest depends on the order in which values are
 * hashed, so moving a line there changes the result.
 */
#include "tools/parity_run.h"

#include "tools/fnv1a.h"
#include "tools/synthetic_digits.h"

namespace quorvane {

std::vector<json> parityRunMessages() {
    json setup = {{"name", "parité"},
                  {"architecture", {{"inputSize", 784}, {"hidden", {16}}, {"outputSize", 10}, {"activation", "relu"}}},
                  {"config",
                   {{"learningRate", 0.05},
                    {"momentum", 0.9},
                    {"weightDecay", 0.001},
                    {"batchSize", 32},
                    {"epochs", 2},
                    {"seed", 7},
                    {"logEvery", 5}}},
                  {"subset", json::object()},
                  {"validationSize", 100}};
    std::vector<json> messages;
    messages.push_back(syntheticDatasetsMessage(1200, 200));
    messages.push_back({{"type", "setup"}, {"setup", setup}});
    // Single steps go first, from partial phases up to a whole epoch, so the fast run resumes from
    // a state reached by stepping instead of starting fresh.
    for (const char* kind : {"phase", "phase", "phase", "sample", "batch", "epoch"}) {
        messages.push_back({{"type", "step"}, {"kind", kind}});
    }
    messages.push_back({{"type", "run"}, {"mode", "fast"}, {"imagesPerSecond", 5}});
    messages.push_back({{"type", "checkpoint"}, {"requestId", 1}, {"epoch", 1}});
    return messages;
}

ParityDigest parityDigest(const std::vector<json>& outbox) {
    Fnv1a hash;
    ParityDigest digest;
    // These pointers refer into `outbox`, which is not modified here, so they stay valid until the
    // function returns.
    const json* last = nullptr;
    const json* checkpoint = nullptr;
    std::vector<const json*> history;
    for (const json& message : outbox) {
        if (message["type"] == "checkpointParams") checkpoint = &message;
        if (message["type"] != "snapshot") continue;
        last = &message["snapshot"];
        for (const json& point : message["snapshot"]["newHistory"]) history.push_back(&point);
    }
    // Without final parameters the digest stays at its defaults. A `paramCount` of 0 is how a
    // caller tells this from a real result.
    if (!last || !last->contains("params") || !(*last)["params"].is_binary()) return digest;

    const auto& params = (*last)["params"].get_binary();
    hash.bytes(params.data(), params.size());
    // The buffer holds 4-byte floats, so 400 bytes count as 100 parameters.
    digest.paramCount = params.size() / 4;
    for (const json* point : history) {
        for (const char* field : {"epoch", "batch", "samplesSeen", "loss", "accuracy"})
            hash.number((*point)[field].get<double>());
        for (const json& value : (*point)["gradNorm"]) hash.number(value.get<double>());
        for (const json& value : (*point)["tracked"]) hash.number(value.get<double>());
    }
    digest.historyCount = history.size();
    for (const json& record : (*last)["epochs"]) {
        hash.number(record["epoch"].get<double>());
        hash.number(record["trainLoss"].get<double>());
        hash.number(record["trainAccuracy"].get<double>());
        // A missing validation value is hashed as -1 instead of being skipped, so each record
        // feeds the same number of bytes and later values keep their place.
        hash.number(record["valLoss"].is_number() ? record["valLoss"].get<double>() : -1.0);
        hash.number(record["valAccuracy"].is_number() ? record["valAccuracy"].get<double>() : -1.0);
    }
    // The checkpoint reply adds to the hash only when present; its absence changes the digest but
    // does not stop the computation.
    if (checkpoint) {
        const auto& copy = (*checkpoint)["params"].get_binary();
        hash.bytes(copy.data(), copy.size());
    }
    digest.value = hash.value();
    return digest;
}

}  // namespace quorvane
