#pragma once
// The network inside a model file, as the host reads it for an export: the layer sizes, the
// activation and a view of each layer's weights and biases in the payload. The host otherwise
// never interprets the parameters; here it checks what an export relies on, so that a file the
// engine would refuse is refused too, with its reason.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane::exporting {

struct StoredLayer {
    int inSize = 0;
    int outSize = 0;
    std::span<const std::uint8_t> weights;  // outSize × inSize float32 little-endian, row-major by neuron
    std::span<const std::uint8_t> biases;   // outSize float32 little-endian
};

struct StoredNetwork {
    nlohmann::ordered_json header;    // the whole header as stored
    std::string activation;           // "relu" or "sigmoid", for every hidden layer
    std::vector<StoredLayer> layers;  // input side first; the last one feeds the softmax
};

// Views into `container`, which must outlive the result. Throws StorageError with the container
// checks' texts, "architecture du modèle illisible" (no 784 → … → 10 list of sizes from 1 to
// 65 536), "activation inconnue : <name>" and "paramètres incohérents avec l’architecture"
// (parameterCount or the payload disagree with the sizes).
StoredNetwork readStoredNetwork(std::span<const std::uint8_t> container);

}  // namespace quorvane::exporting
