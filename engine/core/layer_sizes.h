#pragma once
// The sizes every network of the engine obeys and the parameter count they give. Header-only
// and free of the engine's types, so that the host applies the same rules to the model files
// it exports without linking the engine.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvane {

inline constexpr int kImageSide = 28;
inline constexpr int kImagePixels = kImageSide * kImageSide;  // 784
inline constexpr int kClassCount = 10;

// Widths and depths above these are refused: no learner needs them and they would exhaust memory.
inline constexpr std::int64_t kMaxLayerWidth = 1 << 16;
inline constexpr std::size_t kMaxHiddenLayers = 64;
inline constexpr std::int64_t kMaxParameterCount = std::int64_t(1) << 28;

// [inputSize, hidden..., outputSize] → sum over layers of in*out + out, in 64 bits.
inline std::int64_t parameterCountOfSizes(std::span<const int> sizes) {
    std::int64_t count = 0;
    for (std::size_t k = 0; k + 1 < sizes.size(); ++k) {
        count += std::int64_t(sizes[k]) * sizes[k + 1] + sizes[k + 1];
    }
    return count;
}

}  // namespace quorvane
