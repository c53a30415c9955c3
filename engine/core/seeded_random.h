#pragma once
// Deterministic random source of the engine: Mulberry32 for uniform doubles in [0, 1),
// Box–Muller with one cached value for normal deviates, Fisher–Yates from the end for
// permutations. Seed 42 gives 0.6011037519201636, 0.44829055899754167, 0.8524657934904099.

#include <cstdint>
#include <optional>
#include <span>

namespace quorvane {

// The 32-bit form of any seed number: truncated towards zero and taken modulo 2^32
// (-1 -> 4294967295); NaN and infinities give 0.
std::uint32_t seedToUint32(double seed);

// The three generators of a setup all start from its one seed.
inline constexpr std::uint32_t kSelectionSeedMask = 55930;  // 0xDA7A
inline constexpr std::uint32_t kTrainerSeedMask = 24301;    // 0x5EED

class SeededRandom {
  public:
    explicit SeededRandom(double seed) : state_(seedToUint32(seed)) {}
    static SeededRandom fromState(std::uint32_t state) { return SeededRandom(state, 0); }

    double next();                           // one uniform draw in [0, 1), never 1
    double normal();                         // standard normal; every other call is served from the cache
    std::uint32_t nextInt(std::uint32_t n);  // floor(next() * n), one uniform draw; n >= 1
    std::uint32_t operator()(std::uint32_t n) { return nextInt(n); }

    // Permutes in place, exactly size - 1 draws; returns the same span for chaining.
    std::span<std::int32_t> shuffle(std::span<std::int32_t> items);

    std::uint32_t state() const { return state_; }
    std::optional<double> spare() const { return spare_; }

  private:
    SeededRandom(std::uint32_t state, int) : state_(state) {}
    std::uint32_t state_;
    std::optional<double> spare_;
};

}  // namespace quorvane
