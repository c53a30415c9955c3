#pragma once
// Mini-batch SGD with momentum and L2 weight decay, one sample at a time, exposed as a
// phase machine whose every step is one visible unit of work:
//   select → forward 0 … forward last → loss → backward last … backward 0 → select | update
//   update → select | (end of epoch) → select | done
// It also keeps the training curves (a history point every logEvery updates, one record
// per epoch with a validation score) and traces eight chosen weights.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/evaluation.h"
#include "core/network.h"
#include "core/passes.h"
#include "core/seeded_random.h"

namespace quorvane {

struct TrainingConfig {
    double learningRate = 0.01;
    double momentum = 0.9;
    double weightDecay = 0;
    std::int64_t batchSize = 32;
    std::int64_t epochs = 10;
    double seed = 42;
    std::int64_t logEvery = 50;
};

// Fails with "Configuration d’entraînement invalide" unless batchSize, epochs and logEvery
// are at least 1 and the rates are finite numbers.
void validateTrainingConfig(const TrainingConfig& config);

enum class PhaseKind { Select, Forward, Loss, Backward, Update, Done };

struct Phase {
    PhaseKind kind = PhaseKind::Select;
    int layer = 0;  // meaningful for Forward and Backward only
    bool operator==(const Phase&) const = default;
};

// "select", "forward", "loss", "backward", "update", "done"
const char* phaseKindName(PhaseKind kind);

struct SampleRecord {
    std::int32_t index = 0;  // image index in the training dataset
    int label = 0;
    int prediction = -1;  // -1 until scored
    double confidence = 0;
    double loss = 0;
    bool correct = false;
};

struct UpdateRecord {
    std::vector<double> gradNorm;        // per layer: norm of the mean gradient, weights and biases
    std::vector<double> maxWeightDelta;  // per layer: largest |velocity| over the weights
};

struct TrackedWeight {
    int layer = 0;
    int neuron = 0;
    int input = 0;
};

struct HistoryPoint {
    std::int64_t epoch = 0;
    std::int64_t batch = 0;
    std::int64_t samplesSeen = 0;
    double loss = 0;
    double accuracy = 0;
    std::vector<double> gradNorm;
    std::vector<double> tracked;  // the eight tracked weights' values
    double elapsedMs = 0;
};

struct EpochRecord {
    std::int64_t epoch = 0;
    double trainLoss = 0;
    double trainAccuracy = 0;
    std::optional<double> valLoss;
    std::optional<double> valAccuracy;
    // The validation matrix behind valLoss and valAccuracy ([true label][prediction]), kept
    // so that per-digit scores of this epoch's checkpoint cost no second pass. Not part of
    // the record's JSON form.
    std::optional<ConfusionMatrix> valConfusion;
    double durationMs = 0;
};

struct RunningScore {
    double loss = 0;
    double accuracy = 0;
    std::int64_t seen = 0;
};

struct ValidationSet {
    std::shared_ptr<const Dataset> dataset;
    std::vector<std::int32_t> indices;
};

// Milliseconds of a monotonic clock; replaced by a fake in tests.
using MillisecondClock = std::function<double()>;
MillisecondClock steadyClock();

struct TrainerInputs {
    std::shared_ptr<Network> network;  // trained in place, shared with the service
    TrainingConfig config;
    std::shared_ptr<const Dataset> train;
    std::vector<std::int32_t> trainIndices;  // must index into *train
    std::optional<ValidationSet> validation;
    Encoding encoding;
    std::function<void(const EpochRecord&)> onEpochEnd;
    MillisecondClock clock;  // steadyClock() when empty
};

class Trainer {
  public:
    // Fails with "Aucune image d’entraînement" when trainIndices is empty.
    explicit Trainer(TrainerInputs inputs);

    // Each of these leaves the network's weights complete, in both layouts.
    Phase step();  // runs the one step named by phase(); returns the phase that ran
    std::optional<SampleRecord> trainSample();
    void trainBatch();
    // Batches for as long as training is not finished and keepGoing(), asked before each,
    // returns true.
    void trainBatchesWhile(const std::function<bool()>& keepGoing);
    void finishCurrent();

    const Phase& phase() const { return phase_; }
    bool finished() const { return phase_.kind == PhaseKind::Done; }
    std::int64_t epoch() const { return epoch_; }
    std::int64_t cursor() const { return cursor_; }
    std::int64_t batch() const { return batch_; }
    std::int64_t inBatch() const { return inBatch_; }
    std::int64_t samplesSeen() const { return samplesSeen_; }
    std::int64_t epochSize() const { return static_cast<std::int64_t>(order_.size()); }
    std::int64_t batchesPerEpoch() const;
    double elapsedMs() const { return elapsedMs_; }
    RunningScore running() const;

    const std::optional<SampleRecord>& current() const { return current_; }
    // Its gradNorm is computed when first read (from the last batch's gradient sums, kept for
    // that): in "fast" mode most updates are never shown.
    const std::optional<UpdateRecord>& lastUpdate() const;
    const std::vector<HistoryPoint>& history() const { return history_; }
    const std::vector<EpochRecord>& epochs() const { return epochs_; }
    const std::vector<TrackedWeight>& tracked() const { return tracked_; }
    const std::vector<std::int32_t>& order() const { return order_; }
    const TrainingConfig& config() const { return inputs_.config; }

    const Network& network() const { return *inputs_.network; }
    const Dataset& trainDataset() const { return *inputs_.train; }
    const Trace& trace() const { return trace_; }
    const BackRecord& back() const { return back_; }
    const Gradients& grads() const { return grads_; }
    const Gradients& velocity() const { return velocity_; }

  private:
    Phase runStep();  // step() without bringing the first layer's rows up to date
    void runSampleStep(Phase ran);
    void runSamplesUntilUpdate();
    void runBatch();
    void copyFirstLayerRows();
    void runSelect();
    void runLoss();
    void runBackward(int layer);
    void runUpdate(double stepStartMs);
    void applyUpdate();
    void recordHistoryPoint();
    void endEpoch();
    void chooseTrackedWeights();
    std::vector<double> trackedValues() const;

    TrainerInputs inputs_;
    SeededRandom rng_;
    PixelValues pixelValues_;
    Trace trace_;
    BackRecord back_;
    Gradients grads_;
    Gradients velocity_;
    PassScratch scratch_;
    std::vector<std::int32_t> order_;
    Gradients lastBatchSums_;  // the gradient sums of the last update, for its gradNorm
    double lastBatchSamples_ = 0;

    Phase phase_;
    std::int64_t epoch_ = 0;
    std::int64_t cursor_ = 0;
    std::int64_t batch_ = 0;
    std::int64_t inBatch_ = 0;
    std::int64_t samplesSeen_ = 0;
    std::optional<SampleRecord> current_;
    mutable std::optional<UpdateRecord> lastUpdate_;
    mutable bool gradNormPending_ = false;
    double elapsedMs_ = 0;
    double epochLoss_ = 0;
    std::int64_t epochCorrect_ = 0;
    std::int64_t epochSeen_ = 0;
    double logLoss_ = 0;
    std::int64_t logCorrect_ = 0;
    std::int64_t logSeen_ = 0;
    double epochStartMs_ = 0;
    std::vector<HistoryPoint> history_;
    std::vector<EpochRecord> epochs_;
    std::vector<TrackedWeight> tracked_;
    std::uint8_t fetched_ = 0;  // what fetchAhead read, kept so that its loads stay
    // The first layer's row-major weights lag its stepped mirror: training never reads them,
    // so they are copied once when a public call returns (or an epoch ends) rather than after
    // every batch.
    bool firstLayerRowsBehind_ = false;
};

}  // namespace quorvane
