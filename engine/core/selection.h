#pragma once
// Which MNIST images a setup trains and validates on, and the training set extended with
// the learner's drawn digits.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/network.h"

namespace quorvane {

struct SubsetSpec {
    std::optional<std::int64_t> limit;                     // at most this many MNIST images
    std::optional<std::array<double, 10>> classFractions;  // share of each class to keep
    bool includeUserDigits = false;
};

struct Selection {
    std::vector<std::int32_t> train;       // in selection order
    std::vector<std::int32_t> validation;  // increasing: the last images of the set
};

// Holds out the last min(validationSize, N - 1000) images (never negative), shuffles the
// rest with seed ^ 55930 and walks them under the class quotas and the limit.
Selection selectTrainingSet(const Dataset& mnistTrain, std::int64_t validationSize, const SubsetSpec& subset,
                            double seed);

// Quota of one class: available × fraction, nearest integer with halves going up.
std::int64_t classQuota(std::int64_t available, double fraction);

struct ExtendedTrainingSet {
    std::shared_ptr<const Dataset> dataset;  // "MNIST + dessins": MNIST images, then the drawings
    std::vector<std::int32_t> train;         // the MNIST selection, then N .. N + D - 1
};

ExtendedTrainingSet extendWithUserDigits(const Dataset& mnistTrain, const Dataset& userDigits,
                                         const std::vector<std::int32_t>& train);

}  // namespace quorvane
