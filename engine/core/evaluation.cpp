/*
 * Runs each listed image through the network in one reused trace, summing loss, correct
 * predictions and confusion counts, then turns the first two into means.
 */
#include "core/evaluation.h"

#include <algorithm>

#include "core/passes.h"

namespace quorvane {

Evaluation evaluate(const Network& network, const Dataset& dataset, std::span<const std::int32_t> indices,
                    const Encoding& encoding) {
    // Comes before the loop because labels and predictions index a matrix of ten rows and ten
    // columns.
    requireDigitClassifier(network.arch());
    Trace trace(network);
    const PixelValues pixelValues(encoding.scale);
    Evaluation result;
    double lossSum = 0;
    std::int64_t correct = 0;
    for (std::int32_t index : indices) {
        encodeImage(dataset.image(index), pixelValues, trace);
        std::span<const float> p = forward(network, trace);
        const int label = dataset.labels[index];
        const int predicted = prediction(p);
        lossSum += sampleLoss(p, label);
        correct += predicted == label;
        ++result.confusion[label][predicted];
    }
    // At least 1, so an empty list gives 0 / 1 = 0 rather than NaN.
    const double n = double(std::max<std::size_t>(indices.size(), 1));
    result.loss = lossSum / n;
    result.accuracy = double(correct) / n;
    return result;
}

}  // namespace quorvane
