/*
 * Runs a network over a list of dataset images one at a time, reusing one trace, and collects the
 * wrong answers as json records; a second helper builds the list that covers a whole dataset.
 */
#include "service/scored_images.h"

#include <numeric>

#include "core/passes.h"

namespace quorvane {

std::vector<std::int32_t> allIndices(const Dataset& dataset) {
    std::vector<std::int32_t> indices(static_cast<std::size_t>(dataset.count));
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

json misclassifiedItems(const Network& network, const Dataset& dataset, std::span<const std::int32_t> indices,
                        std::int64_t limit) {
    Trace trace(network);
    const PixelValues pixelValues(Encoding{}.scale);
    json items = json::array();
    for (const std::int32_t index : indices) {
        // Tested before the pass, so a full list costs no further forward run, and a limit of 0 or
        // less gives an empty array.
        if (static_cast<std::int64_t>(items.size()) >= limit) break;
        const auto k = static_cast<std::size_t>(index);
        encodeImage(dataset.image(k), pixelValues, trace);
        const std::span<const float> probabilities = forward(network, trace);
        const int predicted = prediction(probabilities);
        if (predicted != dataset.labels[k]) {
            items.push_back({{"index", index},
                             {"label", dataset.labels[k]},
                             {"prediction", predicted},
                             {"confidence", probabilities[static_cast<std::size_t>(predicted)]}});
        }
    }
    return items;
}

}  // namespace quorvane
