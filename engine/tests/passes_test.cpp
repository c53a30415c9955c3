/*
 * Checks the forward and backward passes against slow, plain references: finite differences of the
 * loss, per-neuron sums, and products computed pixel by pixel. Typically a test sets trace.input,
 * calls forward to fill the trace's sums and activations, then calls backward, which reads them,
 * writes the errors to a BackRecord and, when given a Gradients, adds to it. Weights have a mirror
 * ordered by input, so code that edits them has to call refreshMirrors before the next pass. Many
 * comparisons are on bits, since the vectorised code must reproduce the reference exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "core/passes.h"
#include "core/seeded_random.h"

using namespace quorvane;

namespace {

// A 6-5-4-3 network, small enough to test each parameter in turn. The seed fixes both the weights
// and the biases, which come from the same generator.
Network smallNetwork(const std::string& activation, std::uint32_t seed) {
    Architecture arch;
    arch.inputSize = 6;
    arch.hidden = {5, 4};
    arch.outputSize = 3;
    arch.activation = activation;
    SeededRandom rng = SeededRandom::fromState(seed);
    Network network = Network::random(arch, rng);
    // Nonzero biases so that no ReLU unit sits exactly on its kink.
    for (Layer& layer : network.layers) {
        for (float& b : layer.biases) b = float(0.3 * rng.normal());
    }
    return network;
}

double lossAt(const Network& network, const std::vector<float>& input, int label) {
    Trace trace(network);
    trace.input = input;
    return sampleLoss(forward(network, trace), label);
}

std::string parameterName(char kind, std::size_t layer, int neuron, int input) {
    std::ostringstream name;
    name << kind << layer << ',' << neuron << ',' << input;
    return name.str();
}

// Unlike ==, tells -0.0 from 0.0 and accepts a NaN that matches itself bit for bit.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Central differences of the loss against the backward pass, for every weight, bias and input.
TEST(Passes, BackwardAgreesWithFiniteDifferencesOfTheLoss) {
    for (const char* activation : {"relu", "sigmoid"}) {
        Network network = smallNetwork(activation, 17);
        const std::vector<float> input{0.9f, 0.0f, 0.4f, 0.0f, 0.75f, 0.2f};
        const int label = 2;

        Trace trace(network);
        BackRecord back(network, true);
        Gradients grads(network);
        PassScratch scratch;
        trace.input = input;
        forward(network, trace);
        backward(network, trace, label, back, &grads, scratch);

        double largest = 0;
        auto expectClose = [&](float& parameter, double analytic, const std::string& what) {
            const float saved = parameter;
            const float up = saved + 1e-3f, down = saved - 1e-3f;
            parameter = up;
            // Without this the forward pass could still use the mirrored old weight, and the two
            // losses might come out equal.
            network.refreshMirrors();
            const double lossUp = lossAt(network, input, label);
            parameter = down;
            network.refreshMirrors();
            const double lossDown = lossAt(network, input, label);
            // The parameter is changed in place and put back afterwards, so each one is measured
            // on the original network.
            parameter = saved;
            network.refreshMirrors();
            // Adding 1e-3 to a float rounds, so the step is taken from the stored values rather
            // than assumed to be 2e-3.
            const double numeric = (lossUp - lossDown) / (double(up) - double(down));
            // The margin combines a fixed 2e-3, for slopes near zero, with 1 % of the slope: a
            // slope of 0.5 allows 0.007.
            EXPECT_NEAR(analytic, numeric, 2e-3 + 1e-2 * std::abs(numeric)) << activation << " " << what;
            largest = std::max(largest, std::abs(analytic));
        };
        for (std::size_t k = 0; k < network.layers.size(); ++k) {
            Layer& layer = network.layers[k];
            for (int j = 0; j < layer.outSize; ++j) {
                for (int i = 0; i < layer.inSize; ++i) {
                    expectClose(layer.weights[j * layer.inSize + i], grads.weightGradient(k, j, i),
                                parameterName('w', k, j, i));
                }
                expectClose(layer.biases[j], grads.db[k][j], parameterName('b', k, j, 0));
            }
        }
        for (std::size_t i = 0; i < input.size(); ++i) {
            std::vector<float> up = input, down = input;
            up[i] += 1e-3f;
            down[i] -= 1e-3f;
            const double numeric =
                (lossAt(network, up, label) - lossAt(network, down, label)) / (double(up[i]) - double(down[i]));
            EXPECT_NEAR((*back.dInput)[i], numeric, 2e-3 + 1e-2 * std::abs(numeric)) << activation;
        }
        // Guard against passing trivially with an all-zero gradient.
        EXPECT_GT(largest, 0.05) << activation;
    }
}

// The vectorised forward pass must give, bit for bit, each neuron's sum taken in
// increasing input order over the nonzero inputs.
TEST(Passes, ForwardMatchesThePerNeuronSumBitForBit) {
    Architecture arch;
    arch.hidden = {64, 32};
    SeededRandom rng(3);
    Network network = Network::random(arch, rng);
    for (Layer& layer : network.layers) {
        for (float& b : layer.biases) b = float(0.1 * rng.normal());
    }
    Trace trace(network);
    for (int i = 0; i < 784; ++i) trace.input[i] = rng.next() < 0.8 ? 0.0f : float(rng.next());
    forward(network, trace);

    for (std::size_t k = 0; k < network.layers.size(); ++k) {
        const Layer& layer = network.layers[k];
        const std::vector<float>& x = k == 0 ? trace.input : trace.a[k - 1];
        for (int j = 0; j < layer.outSize; ++j) {
            // Float addition depends on order, so the reference starts from the bias, adds in
            // increasing i in double, and rounds to float once at the end.
            double sum = layer.biases[j];
            for (int i = 0; i < layer.inSize; ++i) {
                if (x[i] != 0) sum += double(layer.weights[j * layer.inSize + i]) * x[i];
            }
            ASSERT_TRUE(sameBits(trace.z[k][j], float(sum))) << "layer " << k << " neuron " << j;
        }
    }
}

TEST(Passes, SoftmaxSubtractsTheMaximumAndPredictionTiesGoLow) {
    // exp(1000) overflows a double. With the maximum subtracted the terms are exp(0) = 1 and
    // exp(-1000), which underflows to 0, so the result is exactly 1 and 0.
    std::vector<float> z{1000.0f, 0.0f}, a(2);
    softmax(z, a);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(a[1], 0.0f);

    std::vector<float> p{0.2f, 0.4f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(prediction(p), 1);
    EXPECT_EQ(prediction(std::vector<float>(10, 0.1f)), 0);
}

TEST(Passes, LossIsFlooredAt1eMinus12) {
    std::vector<float> p{0.0f, 1.0f};
    // -ln(1e-12) is about 27.63; with no floor a probability of 0 would give an infinite loss.
    EXPECT_DOUBLE_EQ(sampleLoss(p, 0), 27.631021115928547);
    EXPECT_EQ(sampleLoss(p, 1), 0.0);
}

TEST(Passes, AllZeroInputGivesBiasesAndOnlyBiasGradients) {
    Network network = smallNetwork("relu", 5);
    Trace trace(network);
    BackRecord back(network, false);
    Gradients grads(network);
    PassScratch scratch;
    // Relies on a new trace starting with an all-zero input, which leaves each sum equal to its
    // bias.
    forward(network, trace);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(trace.z[0][j], network.layers[0].biases[j]);
    backward(network, trace, 1, back, &grads, scratch);
    // A weight's gradient is the neuron's error times its input, here 0, while the bias gradient
    // is the error itself.
    for (float g : grads.dWByInput[0]) EXPECT_EQ(g, 0.0f);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(grads.db[0][j], back.dz[0][j]);
}

TEST(Passes, ReluUnitAtExactlyZeroPassesNoError) {
    Network network = smallNetwork("relu", 8);
    network.layers[0].biases[2] = 0.0f;
    // Row 2 of the weights starts at 2 · 6 = 12. With its bias also zero, neuron 2 sums to exactly
    // 0 for the input below.
    for (int i = 0; i < 6; ++i) network.layers[0].weights[2 * 6 + i] = 0.0f;
    network.refreshMirrors();
    Trace trace(network);
    BackRecord back(network, false);
    PassScratch scratch;
    trace.input = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    forward(network, trace);
    ASSERT_EQ(trace.z[0][2], 0.0f);
    EXPECT_EQ(trace.a[0][2], 0.0f);
    backward(network, trace, 0, back, nullptr, scratch);
    // ReLU has no derivative at 0; the passes take it as 0, so no error flows through a unit that
    // sits there.
    EXPECT_EQ(back.dz[0][2], 0.0f);
}

TEST(Passes, ZeroOutputErrorLeavesThatNeuronsWeightGradientsAlone) {
    Network network = smallNetwork("relu", 11);
    Trace trace(network);
    BackRecord back(network, false);
    Gradients grads(network);
    PassScratch scratch;
    trace.input = {0.5f, 0.1f, 0.0f, 0.3f, 0.9f, 0.2f};
    forward(network, trace);
    // outputDelta and backwardLayer are called one by one, in place of backward, so that an output
    // error can be set to 0 between them.
    outputDelta(network, trace, 0, back);
    back.dz[2][1] = 0.0f;  // as when a wrong class's probability rounds to 0
    // A gradient that happens to be -0.0 must keep its sign bit: the neuron is skipped.
    for (int i = 0; i < 4; ++i) grads.dWByInput[2][i * 3 + 1] = -0.0f;
    backwardLayer(network, 2, trace, back, &grads, scratch);
    for (int i = 0; i < 4; ++i) {
        if (trace.a[1][i] != 0) {
            // Adding +0.0 to -0.0 gives +0.0, so a sign bit still set shows that no such product
            // was added.
            EXPECT_TRUE(std::signbit(grads.weightGradient(2, 1, i))) << i;
        }
        EXPECT_EQ(grads.weightGradient(2, 1, i), 0.0f);
    }
    EXPECT_EQ(grads.db[2][1], 0.0f);
    bool othersMoved = false;
    for (int i = 0; i < 4; ++i) othersMoved |= grads.weightGradient(2, 0, i) != 0.0f;
    EXPECT_TRUE(othersMoved);
}

TEST(Passes, BackwardIsRepeatableAndGradientsAccumulate) {
    Network network = smallNetwork("sigmoid", 21);
    Trace trace(network);
    BackRecord first(network, true), second(network, true);
    Gradients once(network), twice(network);
    PassScratch scratch;
    trace.input = {0.5f, 0.1f, 0.0f, 0.3f, 0.9f, 0.2f};
    forward(network, trace);
    backward(network, trace, 1, first, nullptr, scratch);
    backward(network, trace, 1, second, nullptr, scratch);
    EXPECT_EQ(first.dz, second.dz);
    EXPECT_EQ(*first.dInput, *second.dInput);

    backward(network, trace, 1, first, &once, scratch);
    // twice receives two passes: backward adds to the gradients it is given but overwrites the
    // error record, which is reused here.
    backward(network, trace, 1, first, &twice, scratch);
    backward(network, trace, 1, first, &twice, scratch);
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t n = 0; n < once.dWByInput[k].size(); ++n) {
            EXPECT_EQ(twice.dWByInput[k][n], 2 * once.dWByInput[k][n]);  // doubling is exact
        }
    }
}

TEST(Passes, SaliencyIsTheDerivativeOfTheWinningProbability) {
    Network network = smallNetwork("sigmoid", 4);
    Trace trace(network);
    PassScratch scratch;
    const std::vector<float> input{0.9f, 0.3f, 0.4f, 0.6f, 0.75f, 0.2f};
    trace.input = input;
    // The class is fixed before the probes, so the slope stays that of one probability even if a
    // probe were to change the winner.
    const int c = prediction(forward(network, trace));
    std::vector<float> map = saliency(network, trace, c, scratch);
    ASSERT_EQ(map.size(), 6u);
    double largest = 0;
    for (int i = 0; i < 6; ++i) {
        auto probability = [&](float value) {
            Trace t(network);
            t.input = input;
            t.input[i] = value;
            return double(forward(network, t)[c]);
        };
        const float up = input[i] + 1e-3f, down = input[i] - 1e-3f;
        const double numeric = (probability(up) - probability(down)) / (double(up) - double(down));
        EXPECT_NEAR(map[i], numeric, 1e-3 + 1e-2 * std::abs(numeric));
        largest = std::max(largest, std::abs(double(map[i])));
    }
    EXPECT_GT(largest, 1e-3);
}

// Blocks of 16 are listed as a whole or skipped: entries on both sides of block edges, a
// tail shorter than a block, −0.0 (counted as 0) and NaN (not 0).
TEST(Passes, ListsTheNonzeroEntriesInIncreasingOrder) {
    std::vector<float> values(37, 0.0f);
    for (int i : {0, 15, 16, 31, 36}) values[i] = 0.5f;
    values[20] = -0.0f;
    values[33] = std::nanf("");
    // Rounds to the negative denormal closest to zero, about -1.4e-45, which must still count as
    // nonzero.
    values[34] = -2e-45f;
    std::vector<std::int32_t> indices(values.size(), -1);
    ASSERT_EQ(listNonzero(values, indices.data()), 7u);
    indices.resize(7);
    EXPECT_EQ(indices, (std::vector<std::int32_t>{0, 15, 16, 31, 33, 34, 36}));

    std::vector<float> zeros(40, 0.0f);
    EXPECT_EQ(listNonzero(zeros, indices.data()), 0u);
}

TEST(Passes, EncodingGivesEachPixelTheBitsOfItsProduct) {
    // Every pixel value, at every place of an 8-pixel run; the last two runs are background.
    std::vector<std::uint8_t> pixels(784, 0);
    // i · 3 ends at 765, so no value overwrites another and pixels 768 to 783 stay 0. Steps of 3
    // pass through the eight places of a run in turn.
    for (std::size_t i = 0; i < 256; ++i) pixels[(i * 3) % 784] = static_cast<std::uint8_t>(i);
    for (double scale : {1.0 / 255.0, 1.0 / 3.0, 0.7}) {
        // Starting from -1 exposes a pixel that encodeImage fails to write.
        std::vector<float> input(784, -1.0f);
        encodeImage(pixels, PixelValues(scale), input);
        for (std::size_t i = 0; i < 784; ++i) {
            const float product = static_cast<float>(pixels[i] * scale);
            EXPECT_EQ(std::memcmp(&input[i], &product, sizeof product), 0) << "pixel " << int(pixels[i]);
        }
    }
}

// Encoding into a trace lists the first layer's nonzero inputs on the way; the forward pass
// uses that list once. Scales cover a −0.0 background (negative), an all-zero image (0) and a
// NaN background, which is listed everywhere.
TEST(Passes, EncodingIntoATraceListsWhatTheForwardPassWouldList) {
    Architecture arch;
    arch.hidden = {5};
    SeededRandom rng = SeededRandom::fromState(5);
    const Network network = Network::random(arch, rng);
    std::vector<std::uint8_t> pixels(784, 0);
    // 784 is 7 · 112, so positions repeat after 112 steps and later values replace earlier ones:
    // pixel 0 takes 0, then 112, then 224.
    for (std::size_t i = 0; i < 256; ++i) pixels[(i * 7) % 784] = static_cast<std::uint8_t>(i);
    pixels[783] = 9;  // in the last run
    for (double scale : {1.0 / 255.0, -1.0 / 255.0, 0.0, std::nan("")}) {
        const PixelValues values(scale);
        Trace listed(network);
        encodeImage(pixels, values, listed);
        Trace plain(network);
        encodeImage(pixels, values, plain.input);
        for (std::size_t i = 0; i < 784; ++i) ASSERT_TRUE(sameBits(listed.input[i], plain.input[i])) << i;
        std::vector<std::int32_t> expected(784);
        expected.resize(listNonzero(plain.input, expected.data()));
        const NonzeroInputs& list = listed.nonzeroInputs[0];
        EXPECT_EQ(std::vector<std::int32_t>(list.indices.begin(), list.indices.begin() + list.count), expected)
            << "scale " << scale;

        // forward takes the ready list for listed but has to build one for plain; the outputs must
        // agree bit for bit, even where they are NaN.
        const std::span<const float> p = forward(network, listed);
        const std::span<const float> q = forward(network, plain);
        for (std::size_t j = 0; j < 10; ++j) EXPECT_TRUE(sameBits(p[j], q[j])) << "scale " << scale;
    }

    // Once used, the listing is dropped: an input written afterwards is listed afresh.
    Trace trace(network);
    encodeImage(pixels, PixelValues(1.0 / 255.0), trace);
    forward(network, trace);
    std::fill(trace.input.begin(), trace.input.end(), 0.0f);
    trace.input[3] = 1.0f;
    // The image's list does not contain input 3, as its positions are multiples of 7 and 783, so a
    // stale list would lose the one nonzero value.
    forward(network, trace);
    EXPECT_EQ(trace.nonzeroInputs[0].count, 1u);
}
