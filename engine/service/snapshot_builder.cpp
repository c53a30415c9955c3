// Snapshots: the engine's whole visible state, copied for the interface. Unforced snapshots
// are throttled, and the full parameter vector is throttled further while training runs,
// because copying and drawing it at every tick would starve the interface.

#include <algorithm>

#include "core/records_json.h"
#include "service/engine_service.h"

namespace quorvane {

namespace {

json numberList(const std::vector<double>& values) {
    json list = json::array();
    for (double value : values) list.push_back(value);
    return list;
}

template <typename Record>
json recordList(const std::vector<Record>& records, std::size_t from = 0) {
    json list = json::array();
    for (std::size_t i = from; i < records.size(); ++i) list.push_back(toJson(records[i]));
    return list;
}

// One entry per layer, first to last. The same k indexes z, a and dz, so the trace and the
// backward record must describe the same network.
json layerValues(const Trainer& trainer) {
    json layers = json::array();
    const Trace& trace = trainer.trace();
    const BackRecord& back = trainer.back();
    for (std::size_t k = 0; k < trace.z.size(); ++k) {
        layers.push_back(
            {{"z", float32Array(trace.z[k])}, {"a", float32Array(trace.a[k])}, {"dz", float32Array(back.dz[k])}});
    }
    return layers;
}

json currentSample(const Trainer& trainer) {
    // Dereferenced without a test: call this only when current() holds a sample, as buildSnapshot
    // does through hasSample.
    const SampleRecord& sample = *trainer.current();
    json record = toJson(sample);
    // sample.index counts within the trainer's own training dataset, so the image must be fetched
    // from that one and not from another set the service holds.
    record["pixels"] = uint8Array(trainer.trainDataset().image(static_cast<std::size_t>(sample.index)));
    return record;
}

}  // namespace

void EngineService::postSnapshot(bool forced) {
    const double now = environment_.nowMs();
    if (!forced && now - lastSnapshotTimeMs_ < kSnapshotIntervalMs) return;
    // Forced snapshots restart the interval too: after a forced one at 1000 ms, an unforced one is
    // dropped until 1066 ms.
    lastSnapshotTimeMs_ = now;
    post_({{"type", "snapshot"}, {"snapshot", buildSnapshot(now)}});
}

// Not a pure read: it moves historyCursor_ and lastParamsTimeMs_ forward, so a snapshot that is
// built but not posted would lose its history points and delay the next parameters. The trainer
// and the network are tested separately because a network can be present without a trainer; fields
// that depend on the missing one become null, 0 or an empty list.
json EngineService::buildSnapshot(double now) {
    const Trainer* trainer = trainer_.get();
    const bool hasSample = trainer && trainer->current().has_value();
    json snapshot;
    snapshot["status"] = statusName(status_);
    snapshot["mode"] = modeName(mode_);
    snapshot["setup"] = setup_ ? setup_->raw : json();
    snapshot["phase"] = trainer ? toJson(trainer->phase()) : json{{"kind", "select"}};
    snapshot["epoch"] = trainer ? trainer->epoch() : 0;
    snapshot["batch"] = trainer ? trainer->batch() : 0;
    snapshot["cursor"] = trainer ? trainer->cursor() : 0;
    snapshot["inBatch"] = trainer ? trainer->inBatch() : 0;
    snapshot["epochSize"] = trainer ? trainer->epochSize() : 0;
    snapshot["batchesPerEpoch"] = trainer ? trainer->batchesPerEpoch() : 0;
    snapshot["samplesSeen"] = trainer ? trainer->samplesSeen() : 0;
    snapshot["totalSamples"] = trainer ? trainer->epochSize() * trainer->config().epochs : 0;
    snapshot["elapsedMs"] = trainer ? trainer->elapsedMs() : 0.0;
    // Outside a run the window still holds old samples, so the rate is reported as 0 instead of a
    // stale figure.
    snapshot["imagesPerSecond"] = status_ == EngineStatus::Running ? rate_.imagesPerSecond() : 0.0;
    const RunningScore running = trainer ? trainer->running() : RunningScore{};
    snapshot["running"] = {{"loss", running.loss}, {"accuracy", running.accuracy}, {"seen", running.seen}};
    snapshot["current"] = hasSample ? currentSample(*trainer) : json();
    snapshot["input"] = hasSample ? float32Array(trainer->trace().input) : json();
    snapshot["layers"] = trainer ? layerValues(*trainer) : json::array();
    snapshot["probabilities"] = trainer ? float32Array(trainer->trace().a.back()) : json();
    if (trainer && trainer->lastUpdate()) {
        const UpdateRecord& update = *trainer->lastUpdate();
        snapshot["lastUpdate"] = {{"gradNorm", numberList(update.gradNorm)},
                                  {"maxWeightDelta", numberList(update.maxWeightDelta)}};
    } else {
        snapshot["lastUpdate"] = nullptr;
    }
    snapshot["focus"] = network_ ? focusRecord() : json();

    // History points go out exactly once, in order, whatever the throttling dropped.
    if (trainer) {
        snapshot["newHistory"] = recordList(trainer->history(), historyCursor_);
        // Example: with 12 points and the cursor at 9, points 9, 10 and 11 go out and the cursor
        // becomes 12, so the next snapshot starts at point 12.
        historyCursor_ = trainer->history().size();
    } else {
        snapshot["newHistory"] = json::array();
        historyCursor_ = 0;
    }
    snapshot["epochs"] = trainer ? recordList(trainer->epochs()) : json::array();
    snapshot["tracked"] = trainer ? recordList(trainer->tracked()) : json::array();

    // Outside a run every snapshot carries the parameters. During one, with unforced snapshots
    // exactly 66 ms apart, those at 66, 132 and 198 ms after the last parameters go without, and
    // the one at 264 ms carries them.
    const bool sendParams =
        network_ && (status_ != EngineStatus::Running || now - lastParamsTimeMs_ > kParamsIntervalMs);
    if (sendParams) {
        snapshot["params"] = float32Array(network_->flatten());
        lastParamsTimeMs_ = now;
    } else {
        snapshot["params"] = nullptr;
    }
    json epochs = json::array();
    for (const Checkpoint& checkpoint : checkpoints_) epochs.push_back(checkpoint.epoch);
    snapshot["checkpointEpochs"] = std::move(epochs);
    json sizes = json::array();
    if (network_) {
        for (int size : network_->sizes()) sizes.push_back(size);
    }
    snapshot["sizes"] = std::move(sizes);
    return snapshot;
}

// Requires a network; buildSnapshot checks for it before calling.
json EngineService::focusRecord() const {
    const Network& network = *network_;
    // The requested focus may not fit the current network, so it is clamped to the last layer and,
    // below, to that layer's last neuron: with 2 layers, a request for layer 5 reads layer 1. The
    // record carries the clamped values, not the requested ones.
    const std::size_t layer = std::min<std::size_t>(static_cast<std::size_t>(focus_.layer), network.layerCount() - 1);
    const Layer& weights = network.layers[layer];
    const std::size_t neuron = std::min<std::size_t>(static_cast<std::size_t>(focus_.neuron), weights.outSize - 1);
    const std::size_t inSize = static_cast<std::size_t>(weights.inSize);
    // Weights are stored one neuron after another, inSize values each: with 784 inputs, neuron 3
    // starts at 3 * 784 = 2352.
    const float* row = weights.weights.data() + neuron * inSize;

    // These three stay at zero when there is no trainer, so the record keeps the same shape and
    // lengths.
    std::vector<float> gradAccum(inSize, 0.0f);
    std::vector<float> velocity(inSize, 0.0f);
    std::vector<float> contributions(inSize, 0.0f);
    if (trainer_) {
        // The values the neuron sees: the encoded pixels for the first layer, the activations
        // of the layer below otherwise.
        const Trace& trace = trainer_->trace();
        const std::vector<float>& inputs = layer == 0 ? trace.input : trace.a[layer - 1];
        for (std::size_t i = 0; i < inSize; ++i) {
            gradAccum[i] = trainer_->grads().weightGradient(layer, neuron, i);
            velocity[i] = trainer_->velocity().weightGradient(layer, neuron, i);
            contributions[i] = static_cast<float>(static_cast<double>(row[i]) * static_cast<double>(inputs[i]));
        }
    }
    return {{"layer", layer},
            {"neuron", neuron},
            {"input", focus_.input},
            {"weights", float32Array(std::span<const float>(row, inSize))},
            {"bias", weights.biases[neuron]},
            {"gradAccum", float32Array(gradAccum)},
            {"velocity", float32Array(velocity)},
            {"contributions", float32Array(contributions)}};
}

}  // namespace quorvane
