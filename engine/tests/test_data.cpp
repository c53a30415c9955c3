/*
 * Builds the datasets that the tests train and select on. One builder draws label-dependent rings
 * from a seeded generator, another reads handwritten digits from JSON files, and a third copies a
 * range out of an existing dataset. All three fill the same layout: images one after another in a
 * flat byte array, with one label per image at the matching position.
 */
#include "test_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/seeded_random.h"

namespace quorvane::fixtures {

Dataset syntheticDigits(int count, std::uint32_t seed, std::string name) {
    SeededRandom rng = SeededRandom::fromState(seed);
    Dataset dataset;
    dataset.name = std::move(name);
    dataset.count = count;
    // The zero fill is the background, since the loops below write only the inked pixels.
    dataset.images.assign(std::size_t(count) * kImagePixels, 0);
    dataset.labels.resize(count);
    for (int k = 0; k < count; ++k) {
        const int label = int(rng.nextInt(10));
        dataset.labels[k] = std::uint8_t(label);
        // A stroke-like ring whose centre and radius depend on the label.
        const double cx = 9 + (label % 5) * 2.5 + rng.next(), cy = 9 + (label / 5) * 8 + rng.next();
        // Label 7 gives a base centre of (9 + 2 × 2.5, 9 + 1 × 8) = (14, 17) and a base radius of
        // 3 + 1 = 4. Each of the three then gets its own random offset.
        const double radius = 3 + (label % 3) + rng.next();
        for (int y = 0; y < kImageSide; ++y) {
            for (int x = 0; x < kImageSide; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                // Ink is 1 on the ring and falls linearly to 0 at 1.6 pixels on either side; 0.8
                // pixels away it is 0.5.
                const double ink = 1.0 - std::abs(d - radius) / 1.6;
                if (ink > 0) {
                    // The cap is needed because 255 plus up to 40 of noise would not fit in a
                    // byte. Noise is drawn for inked pixels only, so each image shifts the random
                    // sequence of the next.
                    dataset.images[std::size_t(k) * kImagePixels + y * kImageSide + x] =
                        std::uint8_t(std::min(255.0, 255 * ink + 40 * rng.next()));
                }
            }
        }
    }
    return dataset;
}

std::optional<Dataset> packagedDigits() {
    std::vector<std::vector<std::uint8_t>> perClass(10);
    for (int label = 0; label < 10; ++label) {
        std::ifstream file(std::string(QUORVANE_PACKAGED_DIGITS) + "/" + std::to_string(label) + ".json");
        // A single file that cannot be opened abandons the whole set, so callers never get a
        // dataset lacking a class for that reason.
        if (!file) return std::nullopt;
        // The file is {"data": [v, v, ...]} with 784 values in [0, 1] per digit; a plain scan
        // is far quicker than building a JSON tree of eight million numbers.
        std::ostringstream text;
        text << file.rdbuf();
        const std::string content = text.str();
        const char* cursor = content.data() + content.find('[') + 1;
        const char* end = content.data() + content.size();
        while (cursor < end && *cursor != ']') {
            double value = 0;
            auto parsed = std::from_chars(cursor, end, value);
            if (parsed.ec != std::errc()) {
                ++cursor;  // separators and spaces
                continue;
            }
            // Scales [0, 1] to a byte with rounding: 0.5 gives 127.5, stored as 128.
            perClass[label].push_back(std::uint8_t(std::lround(value * 255)));
            cursor = parsed.ptr;
        }
    }
    Dataset dataset;
    dataset.name = "chiffres";
    // Interleave the classes so that any prefix or suffix holds every digit.
    std::vector<std::size_t> next(10, 0);
    // Each pass takes one image from every class that still has one; the loop ends after a pass
    // that adds nothing.
    for (bool added = true; added;) {
        added = false;
        for (int label = 0; label < 10; ++label) {
            // Skips a used-up class, and also drops a trailing run of values too short for a whole
            // image.
            if (next[label] + kImagePixels > perClass[label].size()) continue;
            auto first = perClass[label].begin() + next[label];
            dataset.images.insert(dataset.images.end(), first, first + kImagePixels);
            dataset.labels.push_back(std::uint8_t(label));
            next[label] += kImagePixels;
            added = true;
        }
    }
    dataset.count = int(dataset.labels.size());
    return dataset;
}

// Requires 0 ≤ begin ≤ end ≤ source.count, since both bounds become iterator offsets. Pixels are
// offset by whole images, labels by one each.
Dataset sliceDataset(const Dataset& source, int begin, int end, std::string name) {
    Dataset slice;
    slice.name = std::move(name);
    slice.count = end - begin;
    slice.images.assign(source.images.begin() + std::size_t(begin) * kImagePixels,
                        source.images.begin() + std::size_t(end) * kImagePixels);
    slice.labels.assign(source.labels.begin() + begin, source.labels.begin() + end);
    return slice;
}

}  // namespace quorvane::fixtures
