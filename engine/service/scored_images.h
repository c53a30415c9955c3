#pragma once

// Image lists shared by the requests that score a network: every image of a dataset, and the
// misclassified ones among a list.

#include <cstdint>
#include <span>
#include <vector>

#include "core/network.h"
#include "service/typed_buffers.h"

namespace quorvane {

// 0, 1, …, count − 1.
std::vector<std::int32_t> allIndices(const Dataset& dataset);

// {index, label, prediction, confidence} of each image of `indices`, in their order, that
// the network gets wrong; at most `limit` of them. `index` is the image's index in `dataset`.
json misclassifiedItems(const Network& network, const Dataset& dataset, std::span<const std::int32_t> indices,
                        std::int64_t limit);

}  // namespace quorvane
