/*
 * Draws a random label for each image, then paints that label's band pixel by pixel on a zeroed
 * square. Labels and pixels come from one generator, so the same seed gives the same record only
 * while the order of draws stays as it is.
 */
#include "tools/synthetic_digits.h"

#include <vector>

#include "core/network.h"
#include "core/seeded_random.h"

namespace quorvane {

json syntheticDatasetRecord(const char* name, int count, std::uint32_t seed) {
    SeededRandom random(seed);
    std::vector<std::uint8_t> images(static_cast<std::size_t>(count) * kImagePixels, 0);
    std::vector<std::uint8_t> labels(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const int label = static_cast<int>(random.nextInt(kClassCount));
        labels[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(label);
        std::uint8_t* image = images.data() + static_cast<std::size_t>(k) * kImagePixels;
        // Label 0 lights rows 3 to 5 and label 1 rows 5 to 7, so neighbouring classes share a row;
        // label 9 ends at row 23.
        const int firstRow = 3 + 2 * label;
        for (int row = firstRow; row < firstRow + 3; ++row) {
            for (int column = 4; column < 24; ++column) {
                if (random.next() < 0.8)
                    image[row * kImageSide + column] = static_cast<std::uint8_t>(128 + random.nextInt(128));
            }
        }
    }
    return {{"name", name},
            {"count", count},
            {"width", kImageSide},
            {"height", kImageSide},
            {"images", uint8Array(std::move(images))},
            {"labels", uint8Array(std::move(labels))}};
}

json syntheticDatasetsMessage(int trainCount, int testCount) {
    // Different seeds keep the test set from opening with the same images as the training set.
    return {{"type", "datasets"},
            {"train", syntheticDatasetRecord("MNIST entraînement", trainCount, 1)},
            {"test", syntheticDatasetRecord("MNIST test", testCount, 2)}};
}

}  // namespace quorvane
