#pragma once

// The training engine as the rest of the system sees it: messages in, messages out. It
// holds the datasets, the drawn digits, the current network, its trainer and checkpoints,
// trains on its own single-shot timer ("fast": whole batches in slices of about 40 ms;
// "paced": one image per tick at the chosen rate) or by explicit steps, and reports its
// state as throttled snapshots. Each message is handled inside one failure boundary: any
// failure becomes an "error" message carrying the request's requestId, never a dead engine.
//
// Calling sequence: the owner forwards every incoming message to receive() (wire form) or
// handle() (decoded), and calls onTimer() when the timer armed through the environment
// fires. Messages and ticks must come one at a time; nothing here is thread-safe, and
// nothing needs to be: the engine owns one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/evaluation.h"
#include "core/model_container.h"
#include "core/network.h"
#include "core/selection.h"
#include "core/trainer.h"
#include "service/engine_environment.h"
#include "service/rate_estimator.h"
#include "service/setup_record.h"
#include "service/typed_buffers.h"

namespace quorvane {

enum class EngineStatus { Idle, Running, Paused, Done };
enum class RunMode { Fast, Paced };

const char* statusName(EngineStatus status);
const char* modeName(RunMode mode);

// The images a checkpoint is scored on: the current setup's validation images, or the MNIST
// test set.
enum class ScoredSet { Validation, Test };

// One checkpoint's score, kept until the network or the test set changes.
struct CheckpointScore {
    std::int64_t epoch = 0;
    ScoredSet set = ScoredSet::Test;
    Evaluation evaluation;
    std::int64_t count = 0;
};

// Milliseconds between two "paced" ticks. Delays beyond what one system timer can hold are
// the timer's to chain (engine/web/engine-glue.js).
double pacedDelayMs(double imagesPerSecond);

struct FocusRequest {
    std::int64_t layer = 0;
    std::int64_t neuron = 0;
    std::int64_t input = -1;
};

class EngineService {
  public:
    using Outbox = std::function<void(json&&)>;

    // A "fast" tick trains whole batches until this much time has passed.
    static constexpr double kFastSliceMs = 40;
    // Unforced snapshots are at least this far apart.
    static constexpr double kSnapshotIntervalMs = 66;
    // While running, the full parameter vector travels at most this often.
    static constexpr double kParamsIntervalMs = 200;

    EngineService(EngineEnvironment& environment, Outbox post);

    // A message in wire form (service/wire_format.h).
    void receive(const std::string& text, std::vector<json::binary_t>&& buffers);
    // A message that could not be handed over (its buffers did not fit in memory): answered
    // with an "error" carrying `reason` and the text's requestId, if it has one.
    void refuse(const std::string& text, const std::string& reason);
    // A decoded message; typed arrays are binary nodes. Messages whose type is unknown, or
    // that have no type, are ignored.
    void handle(json&& message);
    // The single-shot timer fired.
    void onTimer();

    EngineStatus status() const { return status_; }

  private:
    // Message handlers (engine_service.cpp).
    void onDatasets(json& message);
    void onUserDigits(json& message);
    void onSetup(const json& message);
    void onRun(const json& message);
    void onPause();
    void onStep(const json& message);
    void onFocus(const json& message);

    // Requests (engine_requests.cpp); each posts exactly one reply.
    void onEvaluate(const json& message);
    void onInspect(const json& message);
    void onMisclassified(const json& message);
    void onCheckpoint(const json& message);
    void onEvaluateCheckpoint(const json& message);
    void onExport(const json& message);
    void onLoad(json& message);

    // Snapshots (snapshot_builder.cpp).
    void postSnapshot(bool forced);
    json buildSnapshot(double now);
    json focusRecord() const;

    void tick();
    void addRateSample();
    void postError(const json& message, const std::string& text);
    void requireDatasets() const;
    void requireNetwork(const char* failure = "Aucun réseau") const;
    const Dataset& currentTrainingDataset() const;
    Evaluation evaluateTestSet() const;

    // Checkpoint scores (checkpoint_scores.cpp).
    const Checkpoint& requireCheckpoint(const json& message) const;
    const CheckpointScore& checkpointScore(const Checkpoint& checkpoint, ScoredSet set);
    json checkpointMisclassified(const Checkpoint& checkpoint, ScoredSet set) const;
    void keepValidationScore(std::int64_t epoch, const EpochRecord& record);

    EngineEnvironment& environment_;
    Outbox post_;

    std::shared_ptr<const Dataset> mnistTrain_;
    std::shared_ptr<const Dataset> mnistTest_;
    std::shared_ptr<const Dataset> userDigits_;

    std::optional<TrainingSetupRecord> setup_;
    std::vector<std::int32_t> validationIndices_;
    // The MNIST set those indices were chosen from (new datasets may arrive after a setup).
    std::shared_ptr<const Dataset> validationDataset_;
    std::shared_ptr<const Dataset> trainingDataset_;
    std::shared_ptr<Network> network_;
    std::unique_ptr<Trainer> trainer_;
    std::vector<Checkpoint> checkpoints_;
    std::vector<CheckpointScore> checkpointScores_;
    std::optional<json> loadedMeta_;

    FocusRequest focus_;
    EngineStatus status_ = EngineStatus::Idle;
    RunMode mode_ = RunMode::Fast;
    double imagesPerSecond_ = 5;
    std::size_t historyCursor_ = 0;
    double lastParamsTimeMs_ = 0;
    RateEstimator rate_;
    double lastSnapshotTimeMs_ = 0;
};

}  // namespace quorvane
