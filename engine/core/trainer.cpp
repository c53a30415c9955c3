#include "core/trainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/engine_error.h"

namespace quorvane {

void validateTrainingConfig(const TrainingConfig& config) {
    // Zero sizes would divide by zero or never end an epoch; non-finite rates would make
    // every weight NaN at the first update.
    bool valid = config.batchSize >= 1 && config.epochs >= 1 && config.logEvery >= 1 &&
                 std::isfinite(config.learningRate) && std::isfinite(config.momentum) &&
                 std::isfinite(config.weightDecay);
    if (!valid) throw EngineError("Configuration d’entraînement invalide");
}

const char* phaseKindName(PhaseKind kind) {
    switch (kind) {
        case PhaseKind::Select:
            return "select";
        case PhaseKind::Forward:
            return "forward";
        case PhaseKind::Loss:
            return "loss";
        case PhaseKind::Backward:
            return "backward";
        case PhaseKind::Update:
            return "update";
        case PhaseKind::Done:
            return "done";
    }
    return "done";
}

MillisecondClock steadyClock() {
    return [] {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    };
}

namespace {

TrainerInputs checked(TrainerInputs inputs) {
    if (inputs.trainIndices.empty()) throw EngineError("Aucune image d’entraînement");
    validateTrainingConfig(inputs.config);
    requireDigitClassifier(inputs.network->arch());
    validateDataset(*inputs.train);
    for (std::int32_t index : inputs.trainIndices) {
        if (index < 0 || index >= inputs.train->count) throw EngineError("Dataset invalide");
    }
    if (inputs.validation) {
        validateDataset(*inputs.validation->dataset);
        for (std::int32_t index : inputs.validation->indices) {
            if (index < 0 || index >= inputs.validation->dataset->count) {
                throw EngineError("Dataset invalide");
            }
        }
    }
    if (!inputs.clock) inputs.clock = steadyClock();
    return inputs;
}

}  // namespace

Trainer::Trainer(TrainerInputs inputs)
    : inputs_(checked(std::move(inputs))),
      rng_(SeededRandom::fromState(seedToUint32(inputs_.config.seed) ^ kTrainerSeedMask)),
      trace_(*inputs_.network),
      back_(*inputs_.network, false),
      grads_(*inputs_.network),
      velocity_(*inputs_.network),
      order_(inputs_.trainIndices) {
    std::size_t largestLayer = 0;
    for (const Layer& layer : inputs_.network->layers) largestLayer = std::max(largestLayer, layer.weights.size());
    updateSquares_.resize(largestLayer);
    std::size_t widest = 0;
    for (const Layer& layer : inputs_.network->layers) widest = std::max(widest, std::size_t(layer.outSize));
    updateNeuronMax_.resize(widest);
    rng_.shuffle(order_);
    chooseTrackedWeights();
}

std::int64_t Trainer::batchesPerEpoch() const {
    return (epochSize() + inputs_.config.batchSize - 1) / inputs_.config.batchSize;
}

RunningScore Trainer::running() const {
    const double seen = double(std::max<std::int64_t>(epochSeen_, 1));
    return {epochLoss_ / seen, double(epochCorrect_) / seen, epochSeen_};
}

void Trainer::chooseTrackedWeights() {
    const std::size_t layerCount = inputs_.network->layers.size();
    for (int i = 0; i < 8; ++i) {
        TrackedWeight weight;
        weight.layer = (i < 4 || layerCount == 1) ? 0 : 1 + int((i - 4) % (layerCount - 1));
        const Layer& layer = inputs_.network->layers[weight.layer];
        weight.neuron = int(rng_.nextInt(layer.outSize));
        if (weight.layer == 0 && layer.inSize == kImagePixels) {
            // A pixel of the central 12 × 12 block, where digits have ink; row drawn first.
            const int row = 8 + int(rng_.nextInt(12));
            const int column = 8 + int(rng_.nextInt(12));
            weight.input = row * kImageSide + column;
        } else {
            weight.input = int(rng_.nextInt(layer.inSize));
        }
        tracked_.push_back(weight);
    }
}

std::vector<double> Trainer::trackedValues() const {
    std::vector<double> values;
    values.reserve(tracked_.size());
    for (const TrackedWeight& weight : tracked_) {
        const Layer& layer = inputs_.network->layers[weight.layer];
        values.push_back(layer.weights[std::size_t(weight.neuron) * layer.inSize + weight.input]);
    }
    return values;
}

Phase Trainer::step() {
    const Phase ran = phase_;
    if (ran.kind == PhaseKind::Done) return ran;
    const double start = inputs_.clock();
    const int lastLayer = int(inputs_.network->layers.size()) - 1;
    switch (ran.kind) {
        case PhaseKind::Select:
            runSelect();
            break;
        case PhaseKind::Forward:
            forwardLayer(*inputs_.network, ran.layer, trace_);
            phase_ = ran.layer < lastLayer ? Phase{PhaseKind::Forward, ran.layer + 1} : Phase{PhaseKind::Loss, 0};
            break;
        case PhaseKind::Loss:
            runLoss();
            break;
        case PhaseKind::Backward:
            runBackward(ran.layer);
            break;
        case PhaseKind::Update:
            runUpdate(start);  // accounts for its own time around the epoch end
            return ran;
        case PhaseKind::Done:
            break;
    }
    elapsedMs_ += inputs_.clock() - start;
    return ran;
}

void Trainer::runSelect() {
    const std::int32_t index = order_[cursor_];
    const Dataset& train = *inputs_.train;
    encodeImage(train.image(index), inputs_.encoding.scale, trace_.input);
    current_ = SampleRecord{index, train.labels[index], -1, 0, 0, false};
    if (epochSeen_ == 0) epochStartMs_ = elapsedMs_;
    phase_ = {PhaseKind::Forward, 0};
}

void Trainer::runLoss() {
    const Network& network = *inputs_.network;
    std::span<const float> p = trace_.a.back();
    SampleRecord& sample = *current_;
    sample.prediction = prediction(p);
    sample.confidence = p[sample.prediction];
    sample.loss = sampleLoss(p, sample.label);
    sample.correct = sample.prediction == sample.label;
    epochLoss_ += sample.loss;
    logLoss_ += sample.loss;
    if (sample.correct) {
        ++epochCorrect_;
        ++logCorrect_;
    }
    ++epochSeen_;
    ++logSeen_;
    outputDelta(network, trace_, sample.label, back_);
    phase_ = {PhaseKind::Backward, int(network.layers.size()) - 1};
}

void Trainer::runBackward(int layer) {
    backwardLayer(*inputs_.network, layer, trace_, back_, &grads_, scratch_);
    if (layer > 0) {
        phase_ = {PhaseKind::Backward, layer - 1};
        return;
    }
    ++inBatch_;
    ++cursor_;
    ++samplesSeen_;
    const bool batchFull = inBatch_ == inputs_.config.batchSize || cursor_ == epochSize();
    phase_ = {batchFull ? PhaseKind::Update : PhaseKind::Select, 0};
}

void Trainer::runUpdate(double stepStartMs) {
    applyUpdate();
    grads_.zero();
    inBatch_ = 0;
    ++batch_;
    // Recorded before this step's time is added, so the point's elapsedMs excludes the update.
    if (batch_ % inputs_.config.logEvery == 0) recordHistoryPoint();
    elapsedMs_ += inputs_.clock() - stepStartMs;
    if (cursor_ == epochSize()) {
        endEpoch();
    } else {
        phase_ = {PhaseKind::Select, 0};
    }
}

// Per layer, B = samples in the batch, G the summed gradient, v the velocity:
//   g = G / B;  v ← μ v − η (g + λ w);  w ← w + v   (biases: no λ term)
// The weight moves by the velocity as computed in double; the stored velocity is rounded.
// gradNorm = sqrt(Σ g²) over the weights in storage order, then the biases.
// The element-wise work runs input-major, where gradients, velocities and the weight mirror
// are contiguous; the squares wait in a buffer so that their sum keeps the storage order.
void Trainer::applyUpdate() {
    const double batchSamples = double(inBatch_);
    const double eta = inputs_.config.learningRate;
    const double mu = inputs_.config.momentum;
    const double lambda = inputs_.config.weightDecay;
    UpdateRecord record;
    Network& network = *inputs_.network;
    for (std::size_t k = 0; k < network.layers.size(); ++k) {
        Layer& layer = network.layers[k];
        const std::size_t in = layer.inSize, out = layer.outSize;
        const float* __restrict gradient = grads_.dWByInput[k].data();
        float* __restrict velocity = velocity_.dWByInput[k].data();
        float* __restrict mirror = layer.weightsByInput.data();
        double* __restrict squares = updateSquares_.data();
        // One running maximum per neuron keeps the loop free of a cross-element reduction;
        // the maximum does not depend on the order, and a NaN |v| never replaces a number.
        double* __restrict neuronMax = updateNeuronMax_.data();
        std::fill(neuronMax, neuronMax + out, 0.0);
        for (std::size_t i = 0; i < in; ++i) {
            const std::size_t row = i * out;
            for (std::size_t j = 0; j < out; ++j) {
                const double g = gradient[row + j] / batchSamples;
                squares[row + j] = g * g;
                const double w = mirror[row + j];
                const double v = mu * velocity[row + j] - eta * (g + lambda * w);
                mirror[row + j] = static_cast<float>(w + v);
                velocity[row + j] = static_cast<float>(v);
                const double size = std::abs(v);
                neuronMax[j] = neuronMax[j] < size ? size : neuronMax[j];
            }
        }
        double maxDelta = 0;
        for (std::size_t j = 0; j < out; ++j) maxDelta = maxDelta < neuronMax[j] ? neuronMax[j] : maxDelta;
        double sumSquares = 0;
        float* weights = layer.weights.data();
        for (std::size_t j = 0; j < out; ++j) {
            for (std::size_t i = 0; i < in; ++i) {
                sumSquares += squares[i * out + j];
                weights[j * in + i] = mirror[i * out + j];
            }
        }
        float* biasGradient = grads_.db[k].data();
        float* biasVelocity = velocity_.db[k].data();
        for (std::size_t j = 0; j < out; ++j) {
            const double g = biasGradient[j] / batchSamples;
            sumSquares += g * g;
            const double v = mu * biasVelocity[j] - eta * g;
            layer.biases[j] = static_cast<float>(layer.biases[j] + v);
            biasVelocity[j] = static_cast<float>(v);
        }
        record.gradNorm.push_back(std::sqrt(sumSquares));
        record.maxWeightDelta.push_back(maxDelta);
    }
    lastUpdate_ = std::move(record);
}

void Trainer::recordHistoryPoint() {
    const double seen = double(std::max<std::int64_t>(logSeen_, 1));
    HistoryPoint point;
    point.epoch = epoch_;
    point.batch = batch_;
    point.samplesSeen = samplesSeen_;
    point.loss = logLoss_ / seen;
    point.accuracy = double(logCorrect_) / seen;
    if (lastUpdate_) point.gradNorm = lastUpdate_->gradNorm;
    point.tracked = trackedValues();
    point.elapsedMs = elapsedMs_;
    history_.push_back(std::move(point));
    logLoss_ = 0;
    logCorrect_ = 0;
    logSeen_ = 0;
}

void Trainer::endEpoch() {
    EpochRecord record;
    record.epoch = epoch_;
    if (inputs_.validation && !inputs_.validation->indices.empty()) {
        const double start = inputs_.clock();
        Evaluation score =
            evaluate(*inputs_.network, *inputs_.validation->dataset, inputs_.validation->indices, inputs_.encoding);
        elapsedMs_ += inputs_.clock() - start;
        record.valLoss = score.loss;
        record.valAccuracy = score.accuracy;
        record.valConfusion = score.confusion;
    }
    const double seen = double(std::max<std::int64_t>(epochSeen_, 1));
    record.trainLoss = epochLoss_ / seen;
    record.trainAccuracy = double(epochCorrect_) / seen;
    record.durationMs = elapsedMs_ - epochStartMs_;
    epochs_.push_back(record);

    epochLoss_ = 0;
    epochCorrect_ = 0;
    epochSeen_ = 0;
    ++epoch_;
    cursor_ = 0;
    rng_.shuffle(order_);  // each epoch reshuffles the previous order, the last one included
    phase_ = {epoch_ >= inputs_.config.epochs ? PhaseKind::Done : PhaseKind::Select, 0};
    if (inputs_.onEpochEnd) inputs_.onEpochEnd(record);
}

std::optional<SampleRecord> Trainer::trainSample() {
    if (finished()) return std::nullopt;
    if (phase_.kind != PhaseKind::Select) {
        finishCurrent();
        if (finished()) return std::nullopt;
    }
    do {
        step();
    } while (phase_.kind != PhaseKind::Select && phase_.kind != PhaseKind::Update && phase_.kind != PhaseKind::Done);
    if (phase_.kind == PhaseKind::Update) step();
    return current_;
}

void Trainer::trainBatch() {
    const std::int64_t target = batch_ + 1;
    while (!finished() && batch_ < target) step();
}

void Trainer::finishCurrent() {
    while (phase_.kind != PhaseKind::Select && phase_.kind != PhaseKind::Done) step();
}

}  // namespace quorvane
