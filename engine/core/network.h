#pragma once
// The fully connected network, its architecture record, the flat parameter layout shared
// with the interface and the model files, and the records describing the data the engine
// receives (Dataset, Encoding).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/layer_sizes.h"

namespace quorvane {

class SeededRandom;

struct Architecture {
    int inputSize = kImagePixels;
    std::vector<int> hidden;
    int outputSize = kClassCount;
    std::string activation = "relu";  // "relu", anything else is the logistic sigmoid

    bool usesRelu() const { return activation == "relu"; }
    // [inputSize, hidden..., outputSize]
    std::vector<int> sizes() const;
};

// Fails with "Architecture invalide" when a size is not in 1..kMaxLayerWidth, there are more
// than kMaxHiddenLayers hidden layers or the parameter count exceeds kMaxParameterCount. Cheap: allocates nothing big.
void validateArchitecture(const Architecture& arch);
// Fails with "Architecture invalide" unless the network maps 784 pixels to 10 classes:
// everything that feeds it images or scores it against digit labels relies on that.
void requireDigitClassifier(const Architecture& arch);
// Sum over layers of in*out + out; computed in 64 bits without building anything.
std::int64_t architectureParameterCount(const Architecture& arch);

struct Layer {
    int inSize = 0;
    int outSize = 0;
    std::vector<float> weights;  // outSize × inSize, row-major by neuron: w(j, i) at j*inSize + i
    std::vector<float> biases;   // outSize
    // Input-major mirror of `weights` (w(j, i) at i*outSize + j), so the passes can run
    // across neurons for one input at a time. Kept equal to `weights` by every operation of
    // the engine that writes weights (the trainer brings the first layer's `weights` up to
    // date before each of its public calls returns); code that writes `weights` directly calls
    // Network::refreshMirrors().
    std::vector<float> weightsByInput;
};

class Network {
  public:
    // All weights and biases zero; the model reader fills it with loadFlat.
    explicit Network(Architecture arch);
    // Weights drawn as normal() * sqrt(2/n) for relu, sqrt(1/n) otherwise (n = layer inputs),
    // the output layer included, in storage order with one generator; biases zero.
    static Network random(Architecture arch, SeededRandom& rng);

    const Architecture& arch() const { return arch_; }
    std::vector<int> sizes() const { return arch_.sizes(); }
    std::size_t layerCount() const { return layers.size(); }
    std::size_t parameterCount() const;

    // Layer by layer: weights in storage order, then biases.
    std::vector<float> flatten() const;
    void flatten(std::span<float> out) const;  // out must hold exactly parameterCount()
    // Fails with "Nombre de paramètres incohérent" (network unchanged) on a length mismatch.
    void loadFlat(std::span<const float> flat);
    // Offset of layer k's first weight in the flat vector.
    std::size_t layerOffset(std::size_t k) const;

    void refreshMirrors();

    std::vector<Layer> layers;  // input side first

  private:
    Architecture arch_;
};

struct Dataset {
    std::string name;
    int count = 0;
    int width = kImageSide;
    int height = kImageSide;
    std::vector<std::uint8_t> images;  // count × 784, row-major, 0 background, 255 full ink
    std::vector<std::uint8_t> labels;  // count, 0..9

    std::span<const std::uint8_t> image(std::size_t k) const {
        return {images.data() + k * kImagePixels, static_cast<std::size_t>(kImagePixels)};
    }
};

// Fails with "Dataset invalide" when the byte counts do not match count, the size is not
// 28 × 28 or a label is outside 0..9: the passes index images and labels without checks.
void validateDataset(const Dataset& dataset);

struct Encoding {
    int width = kImageSide;
    int height = kImageSide;
    double scale = 1.0 / 255.0;  // written as 0.00392156862745098
};

// Fails with "Plateforme big-endian non prise en charge" on a big-endian machine.
void checkByteOrder();

}  // namespace quorvane
