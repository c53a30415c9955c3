#pragma once
// A stored model as a standard ONNX model, written with ONNX's own protobuf classes.
//
// The graph computes what the engine computes for an image: input `image`, float32 [N, 784],
// the pixels divided by 255 (the engine's encoding); each layer a Gemm (x · Wᵀ + b, W as stored:
// row-major by neuron) followed by Relu or Sigmoid on the hidden layers and by Softmax on the
// last; output `probabilities`, float32 [N, 10]. Opset 13. The weights are the model file's
// float32 values, unchanged; checkpoints are left out. The metadata carries the model's name,
// creation time, architecture, encoding, training settings and test score (see onnxMetadata).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stored_network.h"

namespace quorvane::exporting {

inline constexpr std::int64_t kOnnxOpset = 13;
// The IR version that goes with opset 13.
inline constexpr std::int64_t kOnnxIrVersion = 7;

// The metadata entries, in this order: name, createdAt, architecture (JSON), encoding (JSON),
// training (JSON of the training settings, or null), trainingData (the data's description, when
// known), testAccuracy, testLoss, testCount (numbers as JSON; absent ones left out).
std::vector<std::pair<std::string, std::string>> onnxMetadata(const nlohmann::ordered_json& header);

// The serialised ONNX model of the container's network. Throws StorageError with
// readStoredNetwork's texts.
std::vector<std::uint8_t> onnxFromModel(std::span<const std::uint8_t> container, std::string_view producerVersion);

}  // namespace quorvane::exporting
