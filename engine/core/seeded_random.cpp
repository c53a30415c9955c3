/*
 * Turns a seed into a repeatable stream: uniform, normal, integer and shuffle draws advance one
 * shared 32-bit state, so reordering or adding calls changes what later ones return.
 */
#include "core/seeded_random.h"

#include <cmath>
#include <utility>

#include "core/portable_math.h"

namespace quorvane {

std::uint32_t seedToUint32(double seed) {
    if (!std::isfinite(seed)) return 0;
    // fmod of an integral double by 2^32 is exact, whatever the magnitude.
    double wrapped = std::fmod(std::trunc(seed), 4294967296.0);
    // fmod keeps the sign, and casting a negative double to unsigned is undefined: -3 becomes
    // 4294967293.
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<std::uint32_t>(wrapped);
}

double SeededRandom::next() {
    state_ += 0x6D2B79F5u;
    std::uint32_t t = state_;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}

double SeededRandom::normal() {
    if (spare_) {
        double cached = *spare_;
        spare_.reset();
        return cached;
    }
    double u1 = next();
    while (u1 == 0) u1 = next();  // keeps the logarithm finite
    double u2 = next();
    double r = std::sqrt(-2.0 * portableLog(u1));
    double angle = 2.0 * M_PI * u2;
    // Two uniform draws give two deviates; the sine one waits here, even across calls to next().
    spare_ = r * portableSin(angle);
    return r * portableCos(angle);
}

std::uint32_t SeededRandom::nextInt(std::uint32_t n) { return static_cast<std::uint32_t>(std::floor(next() * n)); }

std::span<std::int32_t> SeededRandom::shuffle(std::span<std::int32_t> items) {
    // Stops before index 0, so empty and one-element spans draw nothing.
    for (std::size_t i = items.size(); i-- > 1;) {
        std::size_t j = nextInt(static_cast<std::uint32_t>(i + 1));
        std::swap(items[i], items[j]);
    }
    return items;
}

}  // namespace quorvane
