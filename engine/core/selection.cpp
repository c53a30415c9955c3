/*
 * Splits a dataset into validation and training indices, then optionally appends drawn digits. The
 * tail is held out before shuffling, so validation does not depend on the seed. Quotas and the
 * limit then act on the shuffled remainder, while drawings are added afterwards and escape both.
 */
#include "core/selection.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/seeded_random.h"

namespace quorvane {

std::int64_t classQuota(std::int64_t available, double fraction) {
    // Nearest integer, halves upwards; a negative or NaN fraction keeps nothing.
    const double exact = double(available) * fraction;
    double quota = std::floor(exact);
    if (exact - quota >= 0.5) quota += 1;
    if (!(quota > 0)) return 0;
    // Compared as doubles before the cast, so a huge or infinite fraction gives available instead
    // of overflowing.
    return quota >= double(available) ? available : static_cast<std::int64_t>(quota);
}

Selection selectTrainingSet(const Dataset& mnistTrain, std::int64_t validationSize, const SubsetSpec& subset,
                            double seed) {
    const std::int64_t total = mnistTrain.count;
    // Leaves at least 1000 images for training: of 60000, a request for 59500 holds out 59000; a
    // set of 1000 or fewer holds out none.
    const std::int64_t held = std::max<std::int64_t>(0, std::min(validationSize, total - 1000));

    Selection selection;
    selection.validation.resize(held);
    std::iota(selection.validation.begin(), selection.validation.end(), static_cast<std::int32_t>(total - held));

    std::vector<std::int32_t> candidates(total - held);
    std::iota(candidates.begin(), candidates.end(), 0);
    // The mask differs from the trainer's, so one setup seed starts two different sequences.
    SeededRandom rng = SeededRandom::fromState(seedToUint32(seed) ^ kSelectionSeedMask);
    rng.shuffle(candidates);

    // Counts cover the candidates only, not the held-out images. Labels index these arrays
    // directly and must be 0 to 9.
    std::array<std::int64_t, 10> quota{};
    for (std::int32_t index : candidates) ++quota[mnistTrain.labels[index]];
    if (subset.classFractions) {
        for (int k = 0; k < 10; ++k) quota[k] = classQuota(quota[k], (*subset.classFractions)[k]);
    }

    const std::int64_t limit =
        subset.limit ? std::max<std::int64_t>(*subset.limit, 0) : static_cast<std::int64_t>(candidates.size());
    std::array<std::int64_t, 10> taken{};
    for (std::int32_t index : candidates) {
        if (static_cast<std::int64_t>(selection.train.size()) >= limit) break;
        int label = mnistTrain.labels[index];
        // Skipped images do not use up the limit; with a quota of 3, a class keeps its first three
        // in shuffled order.
        if (taken[label] >= quota[label]) continue;
        ++taken[label];
        selection.train.push_back(index);
    }
    return selection;
}

ExtendedTrainingSet extendWithUserDigits(const Dataset& mnistTrain, const Dataset& userDigits,
                                         const std::vector<std::int32_t>& train) {
    auto extended = std::make_shared<Dataset>();
    extended->name = "MNIST + dessins";
    extended->count = mnistTrain.count + userDigits.count;
    extended->width = mnistTrain.width;
    extended->height = mnistTrain.height;
    // Reserving the full size first lets the assignment and the insert below share one allocation.
    extended->images.reserve(mnistTrain.images.size() + userDigits.images.size());
    extended->images = mnistTrain.images;
    extended->images.insert(extended->images.end(), userDigits.images.begin(), userDigits.images.end());
    extended->labels = mnistTrain.labels;
    extended->labels.insert(extended->labels.end(), userDigits.labels.begin(), userDigits.labels.end());

    ExtendedTrainingSet result;
    result.train = train;
    // Drawing k sits right after the MNIST images: with 60000 of them, the first drawing is index
    // 60000.
    for (std::int32_t k = 0; k < userDigits.count; ++k) result.train.push_back(mnistTrain.count + k);
    result.dataset = std::move(extended);
    return result;
}

}  // namespace quorvane
