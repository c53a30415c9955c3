#include "core/trainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/engine_error.h"
#include "core/kernels.h"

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

// Brings an image into the cache. WebAssembly has no prefetch instruction (the hint compiles to
// nothing), so there one byte of each cache line is read for real and kept in `sink`, which
// the compiler may then not drop: the misses overlap instead of coming one by one as the
// encoding walks the image.
void fetchAhead(const std::uint8_t* image, std::uint8_t& sink) {
#if defined(__wasm__)
    std::uint8_t any = image[kImagePixels - 1];
    for (int offset = 0; offset < kImagePixels; offset += 64) any |= image[offset];
    sink = any;
#else
    (void)sink;
    for (int offset = 0; offset < kImagePixels; offset += 64) __builtin_prefetch(image + offset);
#endif
}

}  // namespace

Trainer::Trainer(TrainerInputs inputs)
    : inputs_(checked(std::move(inputs))),
      rng_(SeededRandom::fromState(seedToUint32(inputs_.config.seed) ^ kTrainerSeedMask)),
      pixelValues_(inputs_.encoding.scale),
      trace_(*inputs_.network),
      back_(*inputs_.network, false),
      grads_(*inputs_.network),
      velocity_(*inputs_.network),
      order_(inputs_.trainIndices),
      lastBatchSums_(*inputs_.network) {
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
        // The mirror, always up to date: the row-major weights of the first layer may lag.
        values.push_back(layer.weightsByInput[std::size_t(weight.input) * layer.outSize + weight.neuron]);
    }
    return values;
}

Phase Trainer::step() {
    const Phase ran = runStep();
    copyFirstLayerRows();
    return ran;
}

Phase Trainer::runStep() {
    const Phase ran = phase_;
    if (ran.kind == PhaseKind::Done) return ran;
    const double start = inputs_.clock();
    if (ran.kind == PhaseKind::Update) {
        runUpdate(start);  // accounts for its own time around the epoch end
        return ran;
    }
    runSampleStep(ran);
    elapsedMs_ += inputs_.clock() - start;
    return ran;
}

// The work of one step of a sample (select, forward, loss or backward), without its timing.
void Trainer::runSampleStep(Phase ran) {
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
        case PhaseKind::Done:
            break;
    }
}

// From "select" to the batch's "update", the same steps timed as one stretch: the clock is
// read twice for the whole stretch instead of twice per step, which would cost more than a
// small layer's work. The time counted is the same computing time.
void Trainer::runSamplesUntilUpdate() {
    const double start = inputs_.clock();
    do {
        runSampleStep(phase_);
    } while (phase_.kind != PhaseKind::Update);
    elapsedMs_ += inputs_.clock() - start;
}

void Trainer::runSelect() {
    const std::int32_t index = order_[cursor_];
    const Dataset& train = *inputs_.train;
    encodeImage(train.image(index), pixelValues_, trace_);
    // Images come in shuffled order, each one a cache miss: fetch the next while this one is
    // computed.
    if (cursor_ + 1 < epochSize()) fetchAhead(train.image(order_[cursor_ + 1]).data(), fetched_);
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

namespace {

// A layer's weights stepped a strip of input rows at a time, each strip copied to the row-major
// weights (when copyRows) right after its step, while it is still in the cache: the step and
// the copy each going through the whole layer would read the mirror twice from farther
// memory. Returns the largest |v|.
double stepLayerWeights(Layer& layer, std::vector<float>& velocity, const std::vector<float>& gradientSums,
                        const kernels::MomentumRates& rates, bool copyRows) {
    const std::size_t in = layer.inSize, out = layer.outSize;
    const std::size_t stripRows = copyRows ? 16 : in;
    double largest = 0;
    for (std::size_t row = 0; row < in; row += stripRows) {
        const std::size_t rows = std::min(stripRows, in - row);
        const std::size_t first = row * out;
        float* mirror = layer.weightsByInput.data() + first;
        // Largest of the strips' largest: a NaN step never counts in either.
        const double strip =
            kernels::momentumStep(mirror, velocity.data() + first, gradientSums.data() + first, rows * out, rates);
        if (largest < strip) largest = strip;
        if (copyRows) kernels::copyTransposed(mirror, rows, out, layer.weights.data() + row, in);
    }
    return largest;
}

}  // namespace

// Per layer, B = samples in the batch, G the summed gradient, v the velocity:
//   g = G / B;  v ← μ v − η (g + λ w);  w ← w + v   (biases: no λ term)
// The weight moves by the velocity as computed in double; the stored velocity is rounded.
// The weights are stepped input-major, where gradients, velocities and the weight mirror are
// contiguous, then copied to the row-major weights. gradNorm waits for lastUpdate().
void Trainer::applyUpdate() {
    const kernels::MomentumRates rates{double(inBatch_), inputs_.config.learningRate, inputs_.config.momentum,
                                       inputs_.config.weightDecay};
    UpdateRecord record;
    Network& network = *inputs_.network;
    for (std::size_t k = 0; k < network.layers.size(); ++k) {
        Layer& layer = network.layers[k];
        // The passes read the row-major weights only to send the error below a layer, which the
        // first layer does not do in training.
        const bool copyRows = k > 0;
        record.maxWeightDelta.push_back(
            stepLayerWeights(layer, velocity_.dWByInput[k], grads_.dWByInput[k], rates, copyRows));
        if (!copyRows) firstLayerRowsBehind_ = true;
        const float* biasGradient = grads_.db[k].data();
        float* biasVelocity = velocity_.db[k].data();
        for (std::size_t j = 0; j < std::size_t(layer.outSize); ++j) {
            const double g = biasGradient[j] / rates.batchSamples;
            const double v = rates.momentum * biasVelocity[j] - rates.learningRate * g;
            layer.biases[j] = static_cast<float>(layer.biases[j] + v);
            biasVelocity[j] = static_cast<float>(v);
        }
    }
    lastUpdate_ = std::move(record);
    std::swap(grads_, lastBatchSums_);
    lastBatchSamples_ = rates.batchSamples;
    gradNormPending_ = true;
}

// gradNorm = sqrt(Σ g²) per layer over the weights in storage order, then the biases, with
// g = G / B of the last update: one long dependent sum, worth taking only when shown.
const std::optional<UpdateRecord>& Trainer::lastUpdate() const {
    if (!gradNormPending_) return lastUpdate_;
    gradNormPending_ = false;
    const double batchSamples = lastBatchSamples_;
    const Network& network = *inputs_.network;
    for (std::size_t k = 0; k < network.layers.size(); ++k) {
        const std::size_t in = network.layers[k].inSize, out = network.layers[k].outSize;
        const float* gradient = lastBatchSums_.dWByInput[k].data();
        double sumSquares = 0;
        for (std::size_t j = 0; j < out; ++j) {
            for (std::size_t i = 0; i < in; ++i) {
                const double g = gradient[i * out + j] / batchSamples;
                sumSquares += g * g;
            }
        }
        for (float sum : lastBatchSums_.db[k]) {
            const double g = sum / batchSamples;
            sumSquares += g * g;
        }
        lastUpdate_->gradNorm.push_back(std::sqrt(sumSquares));
    }
    return lastUpdate_;
}

void Trainer::recordHistoryPoint() {
    const double seen = double(std::max<std::int64_t>(logSeen_, 1));
    HistoryPoint point;
    point.epoch = epoch_;
    point.batch = batch_;
    point.samplesSeen = samplesSeen_;
    point.loss = logLoss_ / seen;
    point.accuracy = double(logCorrect_) / seen;
    if (lastUpdate()) point.gradNorm = lastUpdate()->gradNorm;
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
    copyFirstLayerRows();  // the callback may copy the network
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
    runBatch();
    copyFirstLayerRows();
}

void Trainer::trainBatchesWhile(const std::function<bool()>& keepGoing) {
    while (!finished() && keepGoing()) runBatch();
    copyFirstLayerRows();
}

void Trainer::runBatch() {
    const std::int64_t target = batch_ + 1;
    while (!finished() && batch_ < target) {
        if (phase_.kind == PhaseKind::Select)
            runSamplesUntilUpdate();
        else
            runStep();
    }
}

void Trainer::copyFirstLayerRows() {
    if (!firstLayerRowsBehind_) return;
    Layer& layer = inputs_.network->layers.front();
    kernels::copyTransposed(layer.weightsByInput.data(), layer.inSize, layer.outSize, layer.weights.data(),
                            layer.inSize);
    firstLayerRowsBehind_ = false;
}

void Trainer::finishCurrent() {
    while (phase_.kind != PhaseKind::Select && phase_.kind != PhaseKind::Done) step();
}

}  // namespace quorvane
