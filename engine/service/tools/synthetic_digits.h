#pragma once

// Small MNIST-like datasets for tests, the parity digest and benchmarks: each class lights
// its own band of the 28 × 28 square (with a seeded speckle), so a network learns them in a
// few batches and the images keep MNIST's mostly-zero background.

#include <cstdint>

#include "service/typed_buffers.h"

namespace quorvane {

// A "datasets"-style Dataset record {name, count, width, height, images, labels}.
json syntheticDatasetRecord(const char* name, int count, std::uint32_t seed);

// The "datasets" message with a training and a test set of the given sizes.
json syntheticDatasetsMessage(int trainCount, int testCount);

}  // namespace quorvane
