/*
 * Checks how a Network sizes, orders, fills and reloads its parameters, and which architectures
 * and datasets are refused. The flat vector holds, layer by layer, the weights and then the
 * biases; flatten, layerOffset and loadFlat all depend on that order. Random networks are
 * repeatable because they draw from a seeded generator in a fixed sequence.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine_error.h"
#include "core/network.h"
#include "core/seeded_random.h"

using namespace quorvane;

namespace {

Architecture arch(std::vector<int> hidden, std::string activation = "relu") {
    Architecture a;
    a.hidden = std::move(hidden);
    a.activation = std::move(activation);
    return a;
}

}  // namespace

TEST(Network, ParameterCountsOfTheStandardShapes) {
    struct Case {
        std::vector<int> hidden;
        std::size_t count;
    };
    // Each layer has in · out weights and out biases: {3} gives 784·3+3 = 2355 and 3·10+10 = 40,
    // so 2395. An empty list leaves one layer straight from input to output.
    const Case cases[] = {{{64, 32}, 52650}, {{256, 128}, 235146}, {{3}, 2395}, {{}, 7850}};
    for (const Case& c : cases) {
        Network network(arch(c.hidden));
        EXPECT_EQ(network.parameterCount(), c.count);
        EXPECT_EQ(architectureParameterCount(network.arch()), std::int64_t(c.count));
    }
    EXPECT_EQ(Network(arch({})).layers.size(), 1u);
}

TEST(Network, FlatLayoutPutsEachLayersWeightsThenBiases) {
    SeededRandom rng(42);
    Network network = Network::random(arch({64, 32}), rng);
    network.layers[1].biases[31] = 5.0f;
    network.layers[2].weights[0] = 6.0f;
    // Layer 0 takes 784·64 = 50176 weights and 64 biases, up to 50240; layer 1 adds 64·32+32 =
    // 2080, which puts layer 2 at 52320.
    EXPECT_EQ(network.layerOffset(1), 50240u);
    EXPECT_EQ(network.layerOffset(2), 52320u);
    std::vector<float> flat = network.flatten();
    ASSERT_EQ(flat.size(), 52650u);
    EXPECT_EQ(flat[52319], 5.0f);  // last bias of layer 1
    EXPECT_EQ(flat[52320], 6.0f);  // first weight of layer 2
    EXPECT_EQ(flat[50175], network.layers[0].weights[50175]);
    EXPECT_EQ(flat[50176], 0.0f);  // first bias of layer 0
    EXPECT_EQ(flat[52649], network.layers[2].biases[9]);
}

TEST(Network, InitialWeightsFollowTheActivationsScaleAndBiasesAreZero) {
    for (auto [activation, expectedStd] : {std::pair{"relu", std::sqrt(2.0 / 784)}, std::pair{"sigmoid", 1.0 / 28}}) {
        SeededRandom rng(42);
        Network network = Network::random(arch({64, 32}, activation), rng);
        double sum = 0, squares = 0;
        for (float w : network.layers[0].weights) {
            sum += w;
            squares += double(w) * w;
        }
        const double n = network.layers[0].weights.size();
        const double std = std::sqrt(squares / n - (sum / n) * (sum / n));
        // The 2 % margin is wide for 50176 draws, whose measured deviation is typically off by
        // about 0.3 %, yet narrow enough to tell 0.0505 from 0.0357.
        EXPECT_NEAR(std, expectedStd, expectedStd * 0.02) << activation;
        for (const Layer& layer : network.layers) {
            for (float b : layer.biases) EXPECT_EQ(b, 0.0f);
        }
    }
}

TEST(Network, FirstWeightIsTheFirstNormalDrawScaled) {
    SeededRandom rng(42), reference(42);
    Network network = Network::random(arch({3}), rng);
    EXPECT_EQ(network.layers[0].weights[0], float(reference.normal() * std::sqrt(2.0 / 784)));
    EXPECT_EQ(network.layers[0].weights[1], float(reference.normal() * std::sqrt(2.0 / 784)));
    // The generator runs on into the next layer: skip the rest of layer 0.
    for (int i = 2; i < 784 * 3; ++i) reference.normal();
    // The scale follows the layer's own input count, 3 here instead of 784.
    EXPECT_EQ(network.layers[1].weights[0], float(reference.normal() * std::sqrt(2.0 / 3)));
}

TEST(Network, SameSeedGivesSameNetworkAndLoadFlatReproducesIt) {
    SeededRandom a(9), b(9);
    Network first = Network::random(arch({16, 8}), a);
    Network second = Network::random(arch({16, 8}), b);
    EXPECT_EQ(first.flatten(), second.flatten());

    Network zero(arch({16, 8}));
    zero.loadFlat(first.flatten());
    EXPECT_EQ(zero.flatten(), first.flatten());
    // loadFlat must also rebuild this second copy of the weights, which flatten does not show.
    EXPECT_EQ(zero.layers[0].weightsByInput, first.layers[0].weightsByInput);
}

TEST(Network, LoadFlatOfTheWrongLengthFailsAndChangesNothing) {
    SeededRandom rng(1);
    Network network = Network::random(arch({5}), rng);
    const std::vector<float> before = network.flatten();
    for (std::size_t length : {before.size() - 1, before.size() + 1}) {
        std::vector<float> wrong(length, 1.0f);
        try {
            network.loadFlat(wrong);
            FAIL() << "accepted " << length;
        } catch (const EngineError& error) {
            EXPECT_STREQ(error.what(), "Nombre de paramètres incohérent");
        }
        // The length has to be checked before the first write, or a failed load would leave the
        // network half changed.
        EXPECT_EQ(network.flatten(), before);
    }
}

TEST(Network, ImpossibleArchitecturesAreRefused) {
    // Two layers of 60000 would need 3.6 billion weights between them, more than a signed 32-bit
    // integer can count.
    for (Architecture bad : {arch({0}), arch({-4}), arch({70000}), arch({60000, 60000})}) {
        EXPECT_THROW(Network{bad}, EngineError);
    }
}

TEST(Network, DatasetValidationCatchesInconsistentRecords) {
    Dataset good;
    good.count = 1;
    good.images.assign(784, 0);
    good.labels = {3};
    EXPECT_NO_THROW(validateDataset(good));
    Dataset badLabel = good;
    // Labels run from 0 to 9, so 10 is the first one out of range.
    badLabel.labels = {10};
    Dataset shortImages = good;
    shortImages.images.resize(783);
    for (const Dataset& bad : {badLabel, shortImages}) EXPECT_THROW(validateDataset(bad), EngineError);
}
