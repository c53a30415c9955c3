/*
 * Receives messages for the training engine, dispatches them by type and drives training from a
 * single-shot timer. A message is parsed and has its buffers restored, then goes to one handler;
 * an exception thrown on the way becomes an "error" message. Datasets must arrive before a setup,
 * and a setup must build the trainer before run or step has any effect. While the status is
 * Running, each timer tick trains a little, posts a snapshot and arms the next tick, so other
 * messages can be handled in between. Handlers prepare and check new values in locals before
 * storing them, which keeps the previous state usable after a refused message.
 */
#include "service/engine_service.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/engine_error.h"
#include "service/wire_format.h"

namespace quorvane {

namespace {

const std::string kNoDatasets = "Dataset MNIST pas encore chargé";
const std::string kDatasetInvalid = "Dataset invalide";

// A Dataset record of a "datasets" message; its byte buffers are moved out of the message.
std::shared_ptr<const Dataset> takeDataset(json& record) {
    // Checked before the fields are accessed, since the buffers below are taken straight from
    // these two entries.
    if (!record.is_object() || !record.contains("images") || !record.contains("labels")) {
        throw EngineError(kDatasetInvalid);
    }
    auto dataset = std::make_shared<Dataset>();
    if (record.contains("name") && record["name"].is_string()) dataset->name = record["name"].get<std::string>();
    const auto count = integerField(record, "count");
    const auto width = integerField(record, "width");
    const auto height = integerField(record, "height");
    // Dataset::count is an int, so a count of 2147483648 is refused here instead of being narrowed
    // by the cast below. The side must equal kImageSide in both directions.
    if (!count || !width || !height || *count < 0 || *count > std::numeric_limits<int>::max() || *width != kImageSide ||
        *height != kImageSide) {
        throw EngineError(kDatasetInvalid);
    }
    dataset->count = static_cast<int>(*count);
    dataset->images = takeBytes(record["images"], kDatasetInvalid);
    dataset->labels = takeBytes(record["labels"], kDatasetInvalid);
    // Runs last, once count, images and labels are all filled in, so they can be checked as a
    // whole.
    validateDataset(*dataset);
    return dataset;
}

// Every failure reaches the interface as a French text, whatever raised it.
std::string failureText(const std::exception& failure) {
    // Engine errors already carry text meant for the user and pass through unchanged; other
    // exceptions get a general text or a prefix.
    if (dynamic_cast<const EngineError*>(&failure)) return failure.what();
    if (dynamic_cast<const std::bad_alloc*>(&failure)) return "Mémoire insuffisante";
    // Field access on a value of the wrong shape: the message itself is at fault.
    if (dynamic_cast<const nlohmann::json::exception*>(&failure)) return "Message invalide";
    return std::string("Erreur interne du moteur : ") + failure.what();
}

}  // namespace

const char* statusName(EngineStatus status) {
    switch (status) {
        case EngineStatus::Idle:
            return "idle";
        case EngineStatus::Running:
            return "running";
        case EngineStatus::Paused:
            return "paused";
        case EngineStatus::Done:
            return "done";
    }
    // Reached only if the value is none of the enumerators; without it the function could end with
    // no return value.
    return "idle";
}

const char* modeName(RunMode mode) { return mode == RunMode::Paced ? "paced" : "fast"; }

// The time between two images: 4 images per second gives 250 ms. An extremely small pace divides
// to infinity, which onRun tests for through this same function.
double pacedDelayMs(double imagesPerSecond) { return std::max(0.0, 1000.0 / imagesPerSecond); }

EngineService::EngineService(EngineEnvironment& environment, Outbox post)
    : environment_(environment), post_(std::move(post)) {}

// Entry point for a message in wire form: JSON text plus the binary buffers it refers to. A
// failure in this decoding never reaches handle, so it is answered by refuse.
void EngineService::receive(const std::string& text, std::vector<json::binary_t>&& buffers) {
    json message;
    try {
        message = parseWireText(text);
        restoreWireBuffers(message, std::move(buffers));
    } catch (const std::exception& failure) {
        refuse(text, failureText(failure));
        return;
    }
    // Outside the try block because handle reports its handlers' failures itself.
    handle(std::move(message));
}

// The text could not be decoded as a message, so the requestId is looked up in the raw text and
// put in a minimal object. postError can then address the error to the waiting request; without an
// id, the error goes out with none.
void EngineService::refuse(const std::string& text, const std::string& reason) {
    json message = json::object();
    if (json requestId = requestIdOf(text); !requestId.is_null()) message["requestId"] = std::move(requestId);
    postError(message, reason);
}

// A message without a string type is dropped silently, and so is one whose type matches no branch
// below: neither gets a reply.
void EngineService::handle(json&& message) {
    if (!message.is_object() || !message.contains("type") || !message["type"].is_string()) return;
    const std::string type = message["type"].get<std::string>();
    try {
        if (type == "datasets")
            onDatasets(message);
        else if (type == "userDigits")
            onUserDigits(message);
        else if (type == "setup")
            onSetup(message);
        else if (type == "run")
            onRun(message);
        else if (type == "pause")
            onPause();
        else if (type == "step")
            onStep(message);
        else if (type == "focus")
            onFocus(message);
        else if (type == "evaluate")
            onEvaluate(message);
        else if (type == "inspect")
            onInspect(message);
        else if (type == "misclassified")
            onMisclassified(message);
        else if (type == "checkpoint")
            onCheckpoint(message);
        else if (type == "evaluateCheckpoint")
            onEvaluateCheckpoint(message);
        else if (type == "export")
            onExport(message);
        else if (type == "load")
            onLoad(message);
    } catch (const std::exception& failure) {
        // Handlers may have moved buffers out of the message by now, but they leave requestId in
        // place, so the error can still name its request.
        postError(message, failureText(failure));
    }
}

// The requestId is added only when the message has one; onTimer passes a null message, so its
// errors belong to no request.
void EngineService::postError(const json& message, const std::string& text) {
    json reply = {{"type", "error"}};
    if (message.is_object() && message.contains("requestId")) reply["requestId"] = message["requestId"];
    reply["message"] = text;
    post_(std::move(reply));
}

void EngineService::requireDatasets() const {
    if (!mnistTrain_ || !mnistTest_) throw EngineError(kNoDatasets);
}

void EngineService::requireNetwork(const char* failure) const {
    if (!network_) throw EngineError(failure);
}

void EngineService::onDatasets(json& message) {
    if (!message.contains("train") || !message.contains("test")) throw EngineError(kDatasetInvalid);
    // Both are checked before either is kept: a bad pair leaves the previous one in place.
    auto train = takeDataset(message["train"]);
    auto test = takeDataset(message["test"]);
    // Only these pointers are replaced. A training under way keeps the images it was built on,
    // because trainingDataset_ and validationDataset_ share ownership of them.
    mnistTrain_ = std::move(train);
    mnistTest_ = std::move(test);
    // Validation scores stay true: the validation images are kept with their own dataset.
    std::erase_if(checkpointScores_, [](const CheckpointScore& score) { return score.set == ScoredSet::Test; });
    post_({{"type", "ready"}, {"trainCount", mnistTrain_->count}, {"testCount", mnistTest_->count}});
}

// Replaces the whole set of user drawings. A training under way does not pick them up: onSetup
// merges them into a training set, so they count from the next setup that asks for them.
void EngineService::onUserDigits(json& message) {
    auto digits = std::make_shared<Dataset>();
    digits->name = "dessins";
    digits->images =
        message.contains("images") ? takeBytes(message["images"], kDatasetInvalid) : std::vector<std::uint8_t>();
    digits->labels =
        message.contains("labels") ? takeBytes(message["labels"], kDatasetInvalid) : std::vector<std::uint8_t>();
    // The message carries no count, so the number of labels defines it, and validateDataset checks
    // the result before it is kept.
    digits->count = static_cast<int>(digits->labels.size());
    validateDataset(*digits);
    userDigits_ = std::move(digits);
}

void EngineService::onSetup(const json& message) {
    requireDatasets();
    TrainingSetupRecord setup = readTrainingSetup(message.contains("setup") ? message["setup"] : json());

    // Everything is built before anything is replaced: a setup that fails (an empty training
    // set, for one) leaves the previous network, trainer and setup in place and consistent.
    Selection selection = selectTrainingSet(*mnistTrain_, setup.validationSize, setup.subset, setup.config.seed);
    // Without user digits the trainer shares the MNIST set itself; extendWithUserDigits supplies
    // another dataset with its own index list, and the two must be replaced together.
    std::shared_ptr<const Dataset> trainingDataset = mnistTrain_;
    std::vector<std::int32_t> trainIndices = std::move(selection.train);
    if (setup.subset.includeUserDigits && userDigits_ && userDigits_->count > 0) {
        ExtendedTrainingSet extended = extendWithUserDigits(*mnistTrain_, *userDigits_, trainIndices);
        trainingDataset = std::move(extended.dataset);
        trainIndices = std::move(extended.train);
    }

    // The same seed drives the image selection above and the initial weights here.
    SeededRandom weightsRandom(setup.config.seed);
    auto network = std::make_shared<Network>(Network::random(setup.architecture, weightsRandom));
    // Copy 0 holds the untrained weights. The callback below stores the end of record.epoch 0 as
    // copy 1, so a copy's number is the count of epochs completed.
    std::vector<Checkpoint> checkpoints{{0, network->flatten()}};

    TrainerInputs inputs;
    inputs.network = network;
    inputs.config = setup.config;
    inputs.train = trainingDataset;
    inputs.trainIndices = std::move(trainIndices);
    // The validation indices refer to the MNIST training set, even when training runs on the
    // extended one. They are copied here because validationIndices_ takes them further down.
    inputs.validation = ValidationSet{mnistTrain_, selection.validation};
    inputs.encoding = Encoding{};
    // The callback holds its own pointer to the network being trained, so the copies come from
    // that network. It adds the weights and then their validation score, under the same epoch
    // number.
    inputs.onEpochEnd = [this, network](const EpochRecord& record) {
        checkpoints_.push_back({record.epoch + 1, network->flatten()});
        keepValidationScore(record.epoch + 1, record);
    };
    inputs.clock = [this] { return environment_.nowMs(); };
    auto trainer = std::make_unique<Trainer>(std::move(inputs));

    // From here on the old state is replaced. The timer goes first, so that no tick meant for the
    // old trainer stays pending.
    environment_.cancelTimer();
    setup_ = std::move(setup);
    validationIndices_ = std::move(selection.validation);
    validationDataset_ = mnistTrain_;
    trainingDataset_ = std::move(trainingDataset);
    trainer_ = std::move(trainer);
    network_ = std::move(network);
    checkpoints_ = std::move(checkpoints);
    // Scores are looked up by epoch number and set, so scores of the old network would otherwise
    // be returned for the new one's copies.
    checkpointScores_.clear();
    loadedMeta_.reset();
    focus_ = FocusRequest{};
    status_ = EngineStatus::Idle;
    historyCursor_ = 0;
    lastParamsTimeMs_ = 0;
    rate_.clear();
    postSnapshot(true);
}

// Starts or resumes training, optionally changing mode and pace. Both are checked in locals first:
// a valid mode sent with an invalid pace changes neither.
void EngineService::onRun(const json& message) {
    RunMode mode = mode_;
    if (message.contains("mode")) {
        const json& value = message["mode"];
        if (value == "fast")
            mode = RunMode::Fast;
        else if (value == "paced")
            mode = RunMode::Paced;
        else
            throw EngineError("Mode d’entraînement invalide");
    }
    double pace = imagesPerSecond_;
    if (message.contains("imagesPerSecond") && !message["imagesPerSecond"].is_null()) {
        // A pace of zero or less would stop the timer for ever (or arm it with a negative
        // delay); one so slow that its delay is not a finite number could never tick.
        const auto value = numberField(message, "imagesPerSecond");
        if (!value || *value <= 0 || !std::isfinite(pacedDelayMs(*value))) throw EngineError("Cadence invalide");
        pace = *value;
    }
    mode_ = mode;
    imagesPerSecond_ = pace;
    // The mode and pace stay stored even when there is nothing to train, and serve as defaults for
    // a later run.
    if (!trainer_ || trainer_->finished()) return;
    status_ = EngineStatus::Running;
    // Arming replaces any pending tick, so a new pace takes effect at once instead of after the
    // old delay.
    environment_.armTimer(0);
}

void EngineService::onPause() {
    environment_.cancelTimer();
    // Only a running training becomes paused; Idle and Done stay as they are.
    if (status_ == EngineStatus::Running) status_ = EngineStatus::Paused;
    postSnapshot(true);
}

void EngineService::onStep(const json& message) {
    // A step always ends automatic running, even if there turns out to be nothing left to train.
    environment_.cancelTimer();
    if (!trainer_ || trainer_->finished()) return;
    // Set before training so that addRateSample can still turn it into Done when the step
    // completes the last epoch.
    status_ = EngineStatus::Paused;
    const json kind = message.contains("kind") ? message["kind"] : json();
    if (kind == "phase") {
        trainer_->step();
    } else if (kind == "sample") {
        trainer_->trainSample();
    } else if (kind == "batch") {
        trainer_->trainBatch();
    } else if (kind == "epoch") {
        const std::int64_t epoch = trainer_->epoch();
        // Trains from the current position to the end of the current epoch, not for a full epoch's
        // worth of batches: started halfway through epoch 2, it stops once epoch() no longer
        // returns 2.
        trainer_->trainBatchesWhile([&] { return trainer_->epoch() == epoch; });
    }
    addRateSample();
    postSnapshot(true);
}

void EngineService::onFocus(const json& message) {
    const json focus = message.contains("focus") ? message["focus"] : json();
    const auto layer = integerField(focus, "layer");
    const auto neuron = integerField(focus, "neuron");
    const auto input = integerField(focus, "input");
    if (!layer || !neuron || !input) throw EngineError("Focus invalide");
    // Layer and neuron are capped to the network when a snapshot is built; they are never
    // negative. The input is kept as asked, −1 meaning none.
    focus_ = FocusRequest{std::max<std::int64_t>(0, *layer), std::max<std::int64_t>(0, *neuron), *input};
    postSnapshot(true);
}

// Besides recording the time and the images seen, this is where a finished training becomes Done,
// which onStep relies on.
void EngineService::addRateSample() {
    rate_.addSample(environment_.nowMs(), trainer_ ? trainer_->samplesSeen() : 0);
    if (trainer_ && trainer_->finished()) status_ = EngineStatus::Done;
}

void EngineService::onTimer() {
    try {
        // The next timer is armed at the very end of tick, so an exception leaves none pending.
        tick();
    } catch (const std::exception& failure) {
        // Valid setups never fail here; if one does, stop rather than fail on every tick.
        if (status_ == EngineStatus::Running) status_ = EngineStatus::Paused;
        postError(json(), failureText(failure));
    }
}

void EngineService::tick() {
    // Ignores a tick that arrives when training is no longer running.
    if (!trainer_ || status_ != EngineStatus::Running) return;
    const std::int64_t stopAt =
        setup_ && setup_->stopAfterBatches ? *setup_->stopAfterBatches : std::numeric_limits<std::int64_t>::max();

    if (mode_ == RunMode::Fast) {
        // The time test comes before each batch, so a slice may overrun by one batch.
        const double start = environment_.nowMs();
        // The batch limit is tested before each batch: with a limit of 100, batch() at 99 allows
        // one more and 100 stops the loop, whatever time is left.
        trainer_->trainBatchesWhile(
            [&] { return trainer_->batch() < stopAt && environment_.nowMs() - start < kFastSliceMs; });
    } else {
        trainer_->trainSample();
    }
    addRateSample();

    // When the last batch is also the limit, addRateSample has already set Done; the status test
    // keeps that from being overwritten by Paused.
    if (trainer_->batch() >= stopAt && status_ == EngineStatus::Running) {
        status_ = EngineStatus::Paused;
        postSnapshot(true);
        return;
    }
    if (trainer_->finished()) {
        status_ = EngineStatus::Done;
        postSnapshot(true);
        return;
    }
    postSnapshot(mode_ == RunMode::Paced);
    // Even a delay of 0 returns control to the thread between slices, which lets a pause or
    // another request be handled during fast training.
    environment_.armTimer(mode_ == RunMode::Fast ? 0 : pacedDelayMs(imagesPerSecond_));
}

}  // namespace quorvane
