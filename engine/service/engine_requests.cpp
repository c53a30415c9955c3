// Requests: messages that carry a requestId and get exactly one reply (or an "error").
// Each works on its own trace, so the trainer's state shown in snapshots is never disturbed.

#include "core/engine_error.h"
#include "core/evaluation.h"
#include "core/passes.h"
#include "core/records_json.h"
#include "service/engine_service.h"
#include "service/scored_images.h"

namespace quorvane {

namespace {

// Turns each inner vector into its own float32Array inside one JSON array, so layers of different
// widths keep their lengths.
json floatLists(const std::vector<std::vector<float>>& lists) {
    // Starts as an explicit array: a default json is null, and an empty list of layers would then
    // be sent as null instead of [].
    json result = json::array();
    for (const auto& list : lists) result.push_back(float32Array(list));
    return result;
}

// Echoes the caller's requestId unchanged, whatever its JSON type, so the caller can match the
// reply; it is null when the request had none.
json replyTo(const json& message, const char* type) {
    return {{"type", type}, {"requestId", message.contains("requestId") ? message["requestId"] : json()}};
}

// The image index of an "inspect" source, checked against its dataset.
std::size_t imageIndex(const json& source, const Dataset& dataset) {
    const auto index = integerField(source, "index");
    // The upper bound is exclusive: with count 5, indices 0 to 4 pass and 5 fails. A missing or
    // non-integer index takes the same error.
    if (!index || *index < 0 || *index >= dataset.count) throw EngineError("Image introuvable");
    return static_cast<std::size_t>(*index);
}

}  // namespace

// Checks the datasets but dereferences network_ directly, so a caller must have passed
// requireNetwork first, as onEvaluate and onExport do.
Evaluation EngineService::evaluateTestSet() const {
    requireDatasets();
    return evaluate(*network_, *mnistTest_, allIndices(*mnistTest_), Encoding{});
}

// Scores the current network on the set named by "on" and replies with the result and the number
// of images behind it. Nothing is cached here, so the images are run through the network again on
// every request.
void EngineService::onEvaluate(const json& message) {
    requireDatasets();
    requireNetwork();
    const json on = message.contains("on") ? message["on"] : json();
    Evaluation evaluation;
    std::size_t count = 0;
    if (on == "user") {
        if (!userDigits_ || userDigits_->count == 0) throw EngineError("Aucun dessin enregistré");
        evaluation = evaluate(*network_, *userDigits_, allIndices(*userDigits_), Encoding{});
        count = static_cast<std::size_t>(userDigits_->count);
    } else if (on == "validation") {
        // Without validation images the reply carries a default Evaluation and a count of 0 rather
        // than an error. The test also protects validationDataset_, which onSetup fills together
        // with the indices and which is not set before a first setup.
        if (!validationIndices_.empty()) {
            evaluation = evaluate(*network_, *validationDataset_, validationIndices_, Encoding{});
        }
        count = validationIndices_.size();
    } else {
        // Any other value of "on", including a missing one, means the test set.
        evaluation = evaluateTestSet();
        count = static_cast<std::size_t>(mnistTest_->count);
    }
    json reply = replyTo(message, "evaluation");
    reply["evaluation"] = evaluationJson(evaluation, static_cast<std::int64_t>(count));
    post_(std::move(reply));
}

// Runs one image forward and backward through the current network and replies with the
// intermediate values. The image comes either as raw input values ("pixels") or as an index into a
// dataset; only the second form needs the datasets to be loaded.
void EngineService::onInspect(const json& message) {
    requireNetwork();
    const Network& network = *network_;
    const json source = message.contains("source") ? message["source"] : json();
    if (!source.is_object()) throw EngineError("Image invalide");
    const json kind = source.contains("kind") ? source["kind"] : json();

    Trace trace(network);
    std::optional<int> label;
    if (kind == "pixels") {
        const auto values = readNumbers(source.contains("input") ? source["input"] : json(), "Image invalide");
        // The length must match the input layer exactly, because the loop below writes trace.input
        // at every index of values.
        if (values.size() != trace.input.size()) throw EngineError("Image invalide");
        for (std::size_t i = 0; i < values.size(); ++i) trace.input[i] = static_cast<float>(values[i]);
        if (source.contains("label") && !source["label"].is_null()) {
            // The label indexes the output layer: anything outside 0–9 would write past it.
            const auto given = integerField(source, "label");
            if (!given || *given < 0 || *given >= kClassCount) throw EngineError("Étiquette invalide");
            label = static_cast<int>(*given);
        }
    } else {
        requireDatasets();
        // Any kind other than "test" reads the training set in use, so after a setup that added
        // user digits the index may also point at one of them.
        const Dataset& dataset = kind == "test" ? *mnistTest_ : currentTrainingDataset();
        const std::size_t index = imageIndex(source, dataset);
        // The default Encoding is also the one used by the evaluations and by onSetup, so the
        // network sees the pixels on the scale it was trained with.
        encodeImage(dataset.image(index), PixelValues(Encoding{}.scale), trace.input);
        label = dataset.labels[index];
    }

    PassScratch scratch;
    // This is a span, not a copy: the values it views must stay in place until the reply has been
    // built.
    const std::span<const float> probabilities = forward(network, trace);
    const int predicted = prediction(probabilities);
    BackRecord back(network, true);
    // Backpropagation needs a target class, so an unlabelled image uses the prediction. With label
    // 7 and prediction 3, these gradients are for 7 while the saliency is for 3; without a label
    // both are for 3, and the reply's label and loss are null.
    backward(network, trace, label.value_or(predicted), back, nullptr, scratch);
    const std::vector<float> salient = saliency(network, trace, predicted, scratch);

    json inspection;
    inspection["label"] = label ? json(*label) : json();
    inspection["input"] = float32Array(trace.input);
    inspection["z"] = floatLists(trace.z);
    inspection["a"] = floatLists(trace.a);
    inspection["probabilities"] = float32Array(probabilities);
    inspection["prediction"] = predicted;
    inspection["loss"] = label ? json(sampleLoss(probabilities, *label)) : json();
    inspection["dz"] = floatLists(back.dz);
    inspection["dInput"] = float32Array(*back.dInput);
    inspection["saliency"] = float32Array(salient);
    json reply = replyTo(message, "inspection");
    reply["inspection"] = std::move(inspection);
    post_(std::move(reply));
}

// The set built by the last setup, or the plain MNIST training set before any setup. The fallback
// is dereferenced unchecked, so requireDatasets must come first.
const Dataset& EngineService::currentTrainingDataset() const {
    return trainingDataset_ ? *trainingDataset_ : *mnistTrain_;
}

void EngineService::onMisclassified(const json& message) {
    requireDatasets();
    requireNetwork();
    // The limit is mandatory here, whereas checkpointMisclassified passes the largest integer to
    // get the whole list.
    const std::int64_t limit = requireInteger(message, "limit", "Limite invalide");
    json items = misclassifiedItems(*network_, *mnistTest_, allIndices(*mnistTest_), limit);
    json reply = replyTo(message, "misclassifiedList");
    reply["items"] = std::move(items);
    post_(std::move(reply));
}

// Needs no network check: when no copies are held, requireCheckpoint finds no match and throws.
void EngineService::onCheckpoint(const json& message) {
    const Checkpoint& checkpoint = requireCheckpoint(message);
    json reply = replyTo(message, "checkpointParams");
    reply["params"] = float32Array(checkpoint.params);
    reply["epoch"] = checkpoint.epoch;
    post_(std::move(reply));
}

void EngineService::onEvaluateCheckpoint(const json& message) {
    requireDatasets();
    requireNetwork();
    const json on = message.contains("on") ? message["on"] : json();
    if (on != "validation" && on != "test") throw EngineError("Jeu d’images à évaluer invalide");
    const ScoredSet set = on == "validation" ? ScoredSet::Validation : ScoredSet::Test;
    // A loaded network keeps the previous setup's validation indices, which may well be
    // among the images it was trained on: scoring it there would flatter it.
    if (set == ScoredSet::Validation && (!setup_ || validationIndices_.empty())) {
        throw EngineError("Pas d’images de validation pour ce réseau");
    }
    const Checkpoint& checkpoint = requireCheckpoint(message);
    // Returns the stored score if there is one, otherwise evaluates and stores it. The reference
    // points into checkpointScores_, so nothing may be added to that vector while it is in use;
    // the const call below respects this.
    const CheckpointScore& score = checkpointScore(checkpoint, set);
    json reply = replyTo(message, "checkpointEvaluation");
    reply["epoch"] = score.epoch;
    reply["on"] = on;
    reply["evaluation"] = evaluationJson(score.evaluation, score.count);
    // The images behind the matrix's cells, on demand: one more pass over the set.
    if (message.contains("misclassified") && message["misclassified"] == true) {
        reply["items"] = checkpointMisclassified(checkpoint, set);
    }
    post_(std::move(reply));
}

// Writes the current network as a model file, with a fresh test evaluation in its header, which is
// why the datasets must be loaded even to export.
void EngineService::onExport(const json& message) {
    requireNetwork("Aucun réseau à sauvegarder");
    const Evaluation test = evaluateTestSet();

    ModelHeaderFields fields;
    fields.name = requireText(message, "name", "Nom de modèle invalide");
    fields.createdAt = isoTimestampUtc(static_cast<std::int64_t>(environment_.wallClockMs()));
    fields.architecture = network_->arch();
    fields.encoding = Encoding{};
    // A network trained here gets a record built from its setup and trainer. onLoad clears both,
    // so a loaded network passes on the training record from its own file, and null is written if
    // that file had none.
    if (trainer_ && setup_) {
        fields.training = trainingRecord(setup_->config, setup_->subset, *trainer_,
                                         static_cast<std::int64_t>(validationIndices_.size()));
    } else if (loadedMeta_ && loadedMeta_->contains("training")) {
        fields.training = (*loadedMeta_)["training"];
    } else {
        fields.training = nullptr;
    }
    fields.test = evaluationJson(test, mnistTest_->count);

    const bool withCheckpoints = message.contains("withCheckpoints") && message["withCheckpoints"] == true;
    // The span views checkpoints_ without copying the parameters; an empty span leaves the copies
    // out.
    std::vector<std::uint8_t> bytes = ModelContainer::write(
        fields, *network_, withCheckpoints ? std::span<const Checkpoint>(checkpoints_) : std::span<const Checkpoint>());
    // The reply's header is the one read back from the bytes: what a later load will see.
    json meta = ModelContainer::readHeader(bytes);
    json reply = replyTo(message, "exported");
    // Moving the bytes empties the vector, so the header has to be read before this line.
    reply["bytes"] = uint8Array(std::move(bytes));
    reply["meta"] = std::move(meta);
    post_(std::move(reply));
}

// Reads the whole file into locals first, then replaces the network and everything that described
// the old one. The message is mutable because its byte buffer is taken out of it.
void EngineService::onLoad(json& message) {
    std::vector<std::uint8_t> bytes;
    if (message.contains("bytes")) bytes = takeBytes(message["bytes"], "Fichier de modèle tronqué");
    LoadedModel model = ModelContainer::read(bytes);

    std::vector<Checkpoint> checkpoints;
    const json& entries = model.meta.contains("checkpoints") ? model.meta["checkpoints"] : json::array();
    for (std::size_t k = 0; k < model.checkpoints.size(); ++k) {
        // Parameter sets and header entries are paired by position. With three sets and two
        // entries, the third has no entry and gets epoch 0, as does an entry without an integer
        // epoch.
        const auto epoch = k < entries.size() ? integerField(entries[k], "epoch") : std::nullopt;
        checkpoints.push_back({epoch.value_or(0), std::move(model.checkpoints[k])});
    }

    // Only a file that reads correctly stops the timer and replaces the network.
    environment_.cancelTimer();
    // With no trainer, a later "run" or "step" returns without training: a loaded network can be
    // examined and exported, but not trained further.
    trainer_.reset();
    setup_.reset();
    network_ = std::make_shared<Network>(std::move(model.network));
    // Copied, not moved, because the reply below still needs the header; it moves the original out
    // at the end.
    loadedMeta_ = model.meta;
    checkpoints_ = std::move(checkpoints);
    checkpointScores_.clear();
    status_ = EngineStatus::Done;
    historyCursor_ = 0;
    postSnapshot(true);

    json reply = replyTo(message, "loaded");
    reply["meta"] = std::move(model.meta);
    post_(std::move(reply));
}

}  // namespace quorvane
