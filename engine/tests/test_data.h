#pragma once
// Datasets for tests and benchmarks: synthetic digit-like images, and the real handwritten
// digits shipped with the interface's npm dependencies.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/network.h"

namespace quorvane::fixtures {

// count images of 28 × 28 with about MNIST's share of ink (a fifth of the pixels), in a
// label-dependent blob so that a network can learn something; labels cycle 0..9 shuffled.
Dataset syntheticDigits(int count, std::uint32_t seed, std::string name = "synthetique");

// The 10 000 packaged digits, interleaved by class, or nothing when the package is absent.
std::optional<Dataset> packagedDigits();

// Images [begin, end) of a dataset as a new dataset.
Dataset sliceDataset(const Dataset& source, int begin, int end, std::string name);

}  // namespace quorvane::fixtures
