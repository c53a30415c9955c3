// Checkpoint scores: a stored checkpoint evaluated on the validation or the test images, on a
// network of its own, so the current network and a running training are never touched.
// Scores are kept until the network or the test set changes; the validation score of every
// checkpoint after epoch 0 comes from the trainer's own end-of-epoch evaluation, so asking
// for it while training runs costs nothing.

#include <limits>

#include "core/engine_error.h"
#include "service/engine_service.h"
#include "service/scored_images.h"

namespace quorvane {

namespace {

Network checkpointNetwork(const Network& current, const Checkpoint& checkpoint) {
    Network weights(current.arch());
    weights.loadFlat(checkpoint.params);
    return weights;
}

}  // namespace

const Checkpoint& EngineService::requireCheckpoint(const json& message) const {
    const auto epoch = integerField(message, "epoch");
    if (epoch) {
        for (const Checkpoint& checkpoint : checkpoints_) {
            if (checkpoint.epoch == *epoch) return checkpoint;
        }
    }
    const json requested = message.contains("epoch") ? message["epoch"] : json();
    throw EngineError("Pas de copie des poids pour l’epoch " + (epoch ? std::to_string(*epoch) : requested.dump()));
}

const CheckpointScore& EngineService::checkpointScore(const Checkpoint& checkpoint, ScoredSet set) {
    for (const CheckpointScore& score : checkpointScores_) {
        if (score.epoch == checkpoint.epoch && score.set == set) return score;
    }
    const Network weights = checkpointNetwork(*network_, checkpoint);
    CheckpointScore score{checkpoint.epoch, set, {}, 0};
    if (set == ScoredSet::Validation) {
        score.evaluation = evaluate(weights, *validationDataset_, validationIndices_, Encoding{});
        score.count = static_cast<std::int64_t>(validationIndices_.size());
    } else {
        score.evaluation = evaluate(weights, *mnistTest_, allIndices(*mnistTest_), Encoding{});
        score.count = mnistTest_->count;
    }
    checkpointScores_.push_back(std::move(score));
    return checkpointScores_.back();
}

json EngineService::checkpointMisclassified(const Checkpoint& checkpoint, ScoredSet set) const {
    const Network weights = checkpointNetwork(*network_, checkpoint);
    constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();
    if (set == ScoredSet::Validation) return misclassifiedItems(weights, *validationDataset_, validationIndices_, kAll);
    return misclassifiedItems(weights, *mnistTest_, allIndices(*mnistTest_), kAll);
}

void EngineService::keepValidationScore(std::int64_t epoch, const EpochRecord& record) {
    if (!record.valLoss || !record.valAccuracy || !record.valConfusion) return;
    Evaluation evaluation;
    evaluation.loss = *record.valLoss;
    evaluation.accuracy = *record.valAccuracy;
    evaluation.confusion = *record.valConfusion;
    checkpointScores_.push_back(
        {epoch, ScoredSet::Validation, evaluation, static_cast<std::int64_t>(validationIndices_.size())});
}

}  // namespace quorvane
