// The fast kernels against their plain scalar forms, bit for bit, over shapes that leave
// every kind of remainder (fewer neurons than a pack, a pack and a few, whole blocks and a
// tail) and values that test the rounding: magnitudes far apart, negative inputs, −0.0
// sums, zero errors and a NaN.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/kernels.h"
#include "core/passes.h"
#include "core/seeded_random.h"

using namespace quorvane;

namespace {

// Floats over many binades, so that products and sums round in every way; zero with the
// given probability.
std::vector<float> values(SeededRandom& rng, std::size_t count, double zeroShare = 0) {
    std::vector<float> result(count);
    for (float& value : result) {
        value = rng.next() < zeroShare ? 0.0f : float(rng.normal() * std::pow(10.0, rng.nextInt(7)) / 1000);
    }
    return result;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // memcmp must not see the null data() of an empty vector, even for zero bytes.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const std::size_t kOutSizes[] = {1, 3, 4, 7, 10, 13, 16, 17, 32, 33, 64, 100};

}  // namespace

TEST(Kernels, WeightedSumsMatchTheScalarSums) {
    SeededRandom rng(1);
    for (std::size_t out : kOutSizes) {
        const std::size_t in = 57;
        const std::vector<float> w = values(rng, in * out), b = values(rng, out), x = values(rng, in, 0.6);
        std::vector<std::int32_t> indices(in);
        const std::size_t listed = listNonzero(x, indices.data());
        std::vector<float> fast(out), plain(out);
        kernels::weightedSums(w.data(), b.data(), out, x.data(), indices.data(), listed, fast.data());
        kernels::reference::weightedSums(w.data(), b.data(), out, x.data(), indices.data(), listed, plain.data());
        EXPECT_TRUE(sameBits(fast, plain)) << "out " << out;
    }
}

TEST(Kernels, OuterProductAccumulationMatchesTheScalarOneAndLeavesSilentNeuronsAlone) {
    SeededRandom rng(2);
    for (std::size_t out : kOutSizes) {
        const std::size_t in = 41;
        std::vector<float> x = values(rng, in, 0.5);
        x[3] = -0.75f;  // negative inputs take the other signed zero
        std::vector<float> delta = values(rng, out, 0.3);
        delta[0] = 0.0f;
        std::vector<float> fast = values(rng, in * out, 0.2);
        for (std::size_t n = 0; n < fast.size(); n += 5) fast[n] = -0.0f;
        std::vector<float> plain = fast;
        std::vector<std::int32_t> indices(in);
        const std::size_t listed = listNonzero(x, indices.data());
        std::vector<double> forPositive(out), forNegative(out);
        for (int repeat = 0; repeat < 3; ++repeat) {
            kernels::accumulateOuterProduct(fast.data(), out, delta.data(), x.data(), indices.data(), listed,
                                            forPositive.data(), forNegative.data());
            kernels::reference::accumulateOuterProduct(plain.data(), out, delta.data(), x.data(), indices.data(),
                                                       listed);
        }
        EXPECT_TRUE(sameBits(fast, plain)) << "out " << out;
    }
}

TEST(Kernels, PropagatedErrorMatchesTheScalarSums) {
    SeededRandom rng(3);
    for (std::size_t in : kOutSizes) {
        for (std::size_t out : {std::size_t(1), std::size_t(10), std::size_t(32)}) {
            const std::vector<float> w = values(rng, in * out);
            std::vector<float> delta = values(rng, out, 0.3);
            std::vector<float> fast(in, 1.0f), plain(in, 2.0f);  // both must be overwritten
            kernels::propagateError(w.data(), in, out, delta.data(), fast.data());
            kernels::reference::propagateError(w.data(), in, out, delta.data(), plain.data());
            EXPECT_TRUE(sameBits(fast, plain)) << "in " << in << " out " << out;
        }
    }
}

TEST(Kernels, MomentumStepMatchesTheScalarStep) {
    struct Rates {
        double batchSamples, momentum, weightDecay;
    };
    // B a power of two (divided by multiplication) and not; with and without each term.
    const Rates cases[] = {{32, 0.9, 0}, {24, 0.9, 0.0005}, {1, 0, 0}, {3, 0.5, 0.01}, {64, 0, 0.001}};
    SeededRandom rng(4);
    for (const Rates& c : cases) {
        for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(33), std::size_t(1000)}) {
            std::vector<float> sums = values(rng, count, 0.1), weights = values(rng, count),
                               velocity = values(rng, count);
            for (std::size_t n = 2; n < count; n += 9) sums[n] = -0.0f;
            if (count > 5) sums[5] = std::nanf("");  // its |v| must not be taken as the largest
            std::vector<float> fastWeights = weights, fastVelocity = velocity;
            const kernels::MomentumRates rates{c.batchSamples, 0.05, c.momentum, c.weightDecay};
            const double fastLargest =
                kernels::momentumStep(fastWeights.data(), fastVelocity.data(), sums.data(), count, rates);
            const double plainLargest =
                kernels::reference::momentumStep(weights.data(), velocity.data(), sums.data(), count, rates);
            EXPECT_TRUE(sameBits(fastLargest, plainLargest)) << "B " << c.batchSamples << " count " << count;
            EXPECT_FALSE(std::isnan(fastLargest));
            EXPECT_TRUE(sameBits(fastWeights, weights)) << "B " << c.batchSamples << " count " << count;
            EXPECT_TRUE(sameBits(fastVelocity, velocity)) << "B " << c.batchSamples << " count " << count;
        }
    }
}

// Whole matrices (toStride = rows), and strips written into a wider matrix whose other
// entries must keep their values.
TEST(Kernels, TransposedCopyMatchesTheScalarCopy) {
    SeededRandom rng(5);
    struct Shape {
        std::size_t rows, columns, toStride;
    };
    const Shape shapes[] = {{1, 1, 1},      {3, 5, 3},     {4, 4, 4},  {13, 10, 13}, {64, 32, 64},
                            {784, 64, 784}, {16, 64, 784}, {5, 10, 9}, {3, 7, 8}};
    for (const auto& [rows, columns, toStride] : shapes) {
        const std::vector<float> from = values(rng, rows * columns);
        std::vector<float> fast = values(rng, toStride * columns), plain = fast;
        kernels::copyTransposed(from.data(), rows, columns, fast.data(), toStride);
        kernels::reference::copyTransposed(from.data(), rows, columns, plain.data(), toStride);
        EXPECT_TRUE(sameBits(fast, plain)) << rows << " × " << columns << " into rows of " << toStride;
        EXPECT_EQ(fast[(columns - 1) * toStride + rows - 1], from[rows * columns - 1]);
    }
}
