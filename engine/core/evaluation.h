#pragma once
// Scores a network on a list of images without changing it.

#include <array>
#include <cstdint>
#include <span>

#include "core/network.h"

namespace quorvane {

using ConfusionMatrix = std::array<std::array<std::int64_t, 10>, 10>;

struct Evaluation {
    double loss = 0;              // mean of -ln(max(p[label], 1e-12))
    double accuracy = 0;          // fraction predicted correctly
    ConfusionMatrix confusion{};  // [true label][prediction]
};

// An empty list gives loss 0, accuracy 0 and an all-zero matrix. Indices must be valid.
Evaluation evaluate(const Network& network, const Dataset& dataset, std::span<const std::int32_t> indices,
                    const Encoding& encoding);

}  // namespace quorvane
