/*
 * Builds a network's layers from a list of widths and moves their parameters in and out of one
 * flat vector. Each layer stores its weights twice, by neuron and by input; the flat vector
 * carries the by-neuron copy and the biases, so random and loadFlat both end in refreshMirrors to
 * rebuild the other copy. flatten, loadFlat and layerOffset rely on the same order and must change
 * together. The free functions throw EngineError on sizes, data or a byte order that the rest
 * relies on.
 */
#include "core/network.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine_error.h"
#include "core/seeded_random.h"

namespace quorvane {

std::vector<int> Architecture::sizes() const {
    std::vector<int> result;
    result.reserve(hidden.size() + 2);
    result.push_back(inputSize);
    result.insert(result.end(), hidden.begin(), hidden.end());
    result.push_back(outputSize);
    return result;
}

std::int64_t architectureParameterCount(const Architecture& arch) { return parameterCountOfSizes(arch.sizes()); }

void validateArchitecture(const Architecture& arch) {
    // Widths come first, then depth, so the count is computed only for at most 65 layers of at
    // most 2^16 × 2^16 weights, which cannot overflow 64 bits.
    for (int size : arch.sizes()) {
        if (size < 1 || size > kMaxLayerWidth) throw EngineError("Architecture invalide");
    }
    if (arch.hidden.size() > kMaxHiddenLayers || architectureParameterCount(arch) > kMaxParameterCount) {
        throw EngineError("Architecture invalide");
    }
}

void requireDigitClassifier(const Architecture& arch) {
    if (arch.inputSize != kImagePixels || arch.outputSize != kClassCount) {
        throw EngineError("Architecture invalide");
    }
}

Network::Network(Architecture arch) : arch_(std::move(arch)) {
    // Has to precede the allocations below, since its limits bound the memory they take.
    validateArchitecture(arch_);
    std::vector<int> sizes = arch_.sizes();
    // sizes() holds at least the input and output widths, so the subtraction cannot wrap; with no
    // hidden layer it gives one layer.
    layers.resize(sizes.size() - 1);
    for (std::size_t k = 0; k < layers.size(); ++k) {
        Layer& layer = layers[k];
        layer.inSize = sizes[k];
        layer.outSize = sizes[k + 1];
        std::size_t weightCount = std::size_t(layer.inSize) * layer.outSize;
        layer.weights.assign(weightCount, 0.0f);
        layer.weightsByInput.assign(weightCount, 0.0f);
        layer.biases.assign(layer.outSize, 0.0f);
    }
}

Network Network::random(Architecture arch, SeededRandom& rng) {
    Network network(std::move(arch));
    bool relu = network.arch_.usesRelu();
    for (Layer& layer : network.layers) {
        // He scaling for ReLU, Xavier-like otherwise; the output layer follows the same rule.
        double scale = std::sqrt((relu ? 2.0 : 1.0) / layer.inSize);
        for (float& w : layer.weights) w = static_cast<float>(rng.normal() * scale);
    }
    network.refreshMirrors();
    return network;
}

std::size_t Network::parameterCount() const {
    std::size_t count = 0;
    for (const Layer& layer : layers) count += layer.weights.size() + layer.biases.size();
    return count;
}

// For widths 784, 30, 10, layer 1 starts at 784·30 + 30 = 23550. A k at or past the layer count
// gives the total, here 23860.
std::size_t Network::layerOffset(std::size_t k) const {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < k && i < layers.size(); ++i) {
        offset += layers[i].weights.size() + layers[i].biases.size();
    }
    return offset;
}

std::vector<float> Network::flatten() const {
    std::vector<float> flat(parameterCount());
    flatten(flat);
    return flat;
}

void Network::flatten(std::span<float> out) const {
    // The copies below have no bounds check of their own, so the length must match first.
    if (out.size() != parameterCount()) throw EngineError("Nombre de paramètres incohérent");
    float* cursor = out.data();
    for (const Layer& layer : layers) {
        cursor = std::copy(layer.weights.begin(), layer.weights.end(), cursor);
        cursor = std::copy(layer.biases.begin(), layer.biases.end(), cursor);
    }
}

void Network::loadFlat(std::span<const float> flat) {
    if (flat.size() != parameterCount()) throw EngineError("Nombre de paramètres incohérent");
    const float* cursor = flat.data();
    for (Layer& layer : layers) {
        std::copy_n(cursor, layer.weights.size(), layer.weights.begin());
        cursor += layer.weights.size();
        std::copy_n(cursor, layer.biases.size(), layer.biases.begin());
        cursor += layer.biases.size();
    }
    refreshMirrors();
}

void Network::refreshMirrors() {
    for (Layer& layer : layers) {
        const std::size_t in = layer.inSize, out = layer.outSize;
        for (std::size_t j = 0; j < out; ++j) {
            for (std::size_t i = 0; i < in; ++i) {
                // With in = 3 and out = 2, the weight of neuron 1 for input 0 goes from index 3 to
                // index 1.
                layer.weightsByInput[i * out + j] = layer.weights[j * in + i];
            }
        }
    }
}

void validateDataset(const Dataset& dataset) {
    // The sign test stands first because a negative count would become a huge std::size_t in the
    // comparisons after it. A count of 0 with empty vectors passes.
    bool valid = dataset.count >= 0 && dataset.width == kImageSide && dataset.height == kImageSide &&
                 dataset.images.size() == std::size_t(dataset.count) * kImagePixels &&
                 dataset.labels.size() == std::size_t(dataset.count) &&
                 std::all_of(dataset.labels.begin(), dataset.labels.end(),
                             [](std::uint8_t label) { return label < kClassCount; });
    if (!valid) throw EngineError("Dataset invalide");
}

void checkByteOrder() {
    const std::uint16_t one = 1;
    unsigned char low = 0;
    // Copies the byte at the lowest address, which holds the 1 only when the low byte is stored
    // first.
    std::memcpy(&low, &one, 1);
    if (low != 1) throw EngineError("Plateforme big-endian non prise en charge");
}

}  // namespace quorvane
