/*
 * Pins the generator to fixed reference numbers and ties each derived operation to the uniform
 * draws it may consume. Several tests run two generators from one seed, one through the operation
 * and one through plain draws, then compare values or state(). An extra, missing or reordered draw
 * therefore fails even when the results still look random.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "core/seeded_random.h"

using quorvane::SeededRandom;
using quorvane::seedToUint32;

TEST(SeededRandom, FirstUniformDrawsMatchReferenceValues) {
    EXPECT_EQ(SeededRandom(0).next(), 0.26642920868471265);
    SeededRandom rng(42);
    EXPECT_EQ(rng.next(), 0.6011037519201636);
    EXPECT_EQ(rng.next(), 0.44829055899754167);
    EXPECT_EQ(rng.next(), 0.8524657934904099);
}

TEST(SeededRandom, NormalDrawsTwoUniformsAndServesTheSecondValueFromCache) {
    SeededRandom rng(42);
    EXPECT_NEAR(rng.normal(), -0.956162229384, 1e-11);
    const std::uint32_t stateAfterFirst = rng.state();
    EXPECT_NEAR(rng.normal(), 0.322070249322, 1e-11);
    EXPECT_EQ(rng.state(), stateAfterFirst);  // no uniform draw for the cached value
    EXPECT_FALSE(rng.spare().has_value());

    // Two plain draws from the same seed must land on the same state, which shows that the first
    // normal() consumed two uniforms.
    SeededRandom reference(42);
    reference.next();
    reference.next();
    EXPECT_EQ(stateAfterFirst, reference.state());
}

// The fraction is dropped towards zero, then the value wraps modulo 2^32: -42.9 becomes -42, then
// 4294967296 - 42 = 4294967254. NaN and infinity give 0.
TEST(SeededRandom, SeedsAreReducedTo32Bits) {
    struct Case {
        double seed;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {-1, 4294967295u},
        {4294967295.0, 4294967295u},
        {4294967296.0, 0},
        {0, 0},
        {42.9, 42},
        {-42.9, 4294967254u},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {1e20, 1661992960u},
    };
    for (const Case& c : cases) EXPECT_EQ(seedToUint32(c.seed), c.expected) << c.seed;

    SeededRandom a(-1), b(4294967295.0), c(0), d(4294967296.0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.next(), b.next());
        EXPECT_EQ(c.next(), d.next());
    }
}

// 55888 and 24263 are the states from which the selection and trainer tests rebuild their expected
// shuffles.
TEST(SeededRandom, DerivedGeneratorSeedsForSeed42) {
    EXPECT_EQ(seedToUint32(42) ^ quorvane::kSelectionSeedMask, 55888u);
    EXPECT_EQ(seedToUint32(42) ^ quorvane::kTrainerSeedMask, 24263u);
}

TEST(SeededRandom, IntIsFloorOfOneUniformDraw) {
    SeededRandom a(7), b(7);
    for (int i = 0; i < 100; ++i) {
        // n runs from 1 to 3664. With n = 1 the result can only be 0, yet a draw is still
        // consumed, or a and b would drift apart.
        const std::uint32_t n = 1 + i * 37;
        EXPECT_EQ(a.nextInt(n), std::uint32_t(std::floor(b.next() * n)));
    }
}

TEST(SeededRandom, ShuffleIsFisherYatesFromTheEndWithLengthMinusOneDraws) {
    std::vector<std::int32_t> items(10);
    std::iota(items.begin(), items.end(), 0);
    SeededRandom rng(42), expectedRng(42);
    rng.shuffle(items);

    std::vector<std::int32_t> expected(10);
    std::iota(expected.begin(), expected.end(), 0);
    for (int i = 9; i >= 1; --i) std::swap(expected[i], expected[expectedRng.nextInt(i + 1)]);
    EXPECT_EQ(items, expected);
    // Equal states mean nine draws for ten items; a tenth, for i = 0, would leave the order
    // unchanged and only show here.
    EXPECT_EQ(rng.state(), expectedRng.state());

    std::vector<std::int32_t> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int32_t> identity(10);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity);
}

TEST(SeededRandom, ShuffleOfZeroOrOneElementDrawsNothing) {
    SeededRandom rng(5), untouched(5);
    std::vector<std::int32_t> one{7}, none;
    rng.shuffle(one);
    rng.shuffle(none);
    EXPECT_EQ(one, std::vector<std::int32_t>{7});
    EXPECT_EQ(rng.next(), untouched.next());
}
