/*
 * Drives the trainer at its different grains: single phases with step(), samples with
 * trainSample(), batches with trainBatch() and runs of batches with trainBatchesWhile(). The
 * coarser calls must go through the same sequence of select, forward, loss, backward and update,
 * so the tests compare counters, gradients, weights and history between them or with values worked
 * out by hand. The helpers build small networks, cheap datasets and a clock that counts its own
 * readings, which turns elapsed time into an exact number. Inputs are prepared first, adjusted
 * where a test needs validation or a callback, then moved into the trainer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "core/engine_error.h"
#include "core/trainer.h"
#include "test_data.h"

using namespace quorvane;

namespace {

// The seed here fixes only the initial weights; the trainer takes its own from the configuration,
// so a test that varies the seed must pass it to both.
std::shared_ptr<Network> makeNetwork(std::vector<int> hidden, double seed = 42) {
    Architecture arch;
    arch.hidden = std::move(hidden);
    SeededRandom rng(seed);
    return std::make_shared<Network>(Network::random(arch, rng));
}

// Blank images with cycling labels: enough for counting, and cheap.
std::shared_ptr<Dataset> blankDigits(int count) {
    auto dataset = std::make_shared<Dataset>();
    dataset->count = count;
    dataset->images.assign(std::size_t(count) * 784, 0);
    for (int k = 0; k < count; ++k) dataset->labels.push_back(std::uint8_t(k % 10));
    return dataset;
}

std::vector<std::int32_t> firstIndices(int count) {
    std::vector<std::int32_t> indices(count);
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

// A clock that moves one millisecond per reading, so time accounting is exact.
MillisecondClock tickingClock() {
    // The count lives behind a shared pointer, so copies of the clock continue one sequence. Two
    // successive readings differ by exactly 1.
    auto now = std::make_shared<double>(0);
    return [now] { return *now += 1; };
}

// Trains on images 0 to count - 1, with a fresh clock for each trainer so that no ticks leak
// between them. Validation and the epoch callback are left for the test to fill in.
TrainerInputs inputsFor(std::shared_ptr<Network> network, std::shared_ptr<const Dataset> data, int count,
                        TrainingConfig config) {
    TrainerInputs inputs;
    inputs.network = std::move(network);
    inputs.config = config;
    inputs.train = std::move(data);
    inputs.trainIndices = firstIndices(count);
    inputs.clock = tickingClock();
    return inputs;
}

std::string phaseText(const Phase& phase) {
    std::string text = phaseKindName(phase.kind);
    // Only these two phases have their layer number shown, as in "forward0".
    if (phase.kind == PhaseKind::Forward || phase.kind == PhaseKind::Backward) {
        text += std::to_string(phase.layer);
    }
    return text;
}

}  // namespace

TEST(Trainer, PhasesOfASampleAndOfTheSampleThatCompletesABatch) {
    TrainingConfig config;
    config.batchSize = 2;
    Trainer trainer(inputsFor(makeNetwork({4, 3}), blankDigits(10), 10, config));
    std::vector<std::string> ran;
    // Hidden layers {4, 3} plus the output make three layers, so a sample takes 1 + 3 + 1 + 3 = 8
    // steps. Two samples and the update that closes their batch make 17. step() returns the phase
    // it has just run, not the one to come.
    for (int i = 0; i < 17; ++i) ran.push_back(phaseText(trainer.step()));
    const std::vector<std::string> expected{"select",    "forward0",  "forward1",  "forward2",  "loss",     "backward2",
                                            "backward1", "backward0", "select",    "forward0",  "forward1", "forward2",
                                            "loss",      "backward2", "backward1", "backward0", "update"};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(trainer.batch(), 1);
    EXPECT_EQ(trainer.samplesSeen(), 2);
    EXPECT_EQ(trainer.elapsedMs(), 17);  // one tick per step with the ticking clock
}

TEST(Trainer, TrainSampleCompletesTheSampleInProgressThenRunsOneWholeSample) {
    TrainingConfig config;
    config.batchSize = 3;
    Trainer trainer(inputsFor(makeNetwork({4, 3}), blankDigits(10), 10, config));
    trainer.step();  // select
    trainer.step();  // forward 0
    // The first sample is only part way through, so this call finishes it and then runs the
    // second. The record returned describes the second, hence order()[1] below.
    std::optional<SampleRecord> sample = trainer.trainSample();
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(trainer.samplesSeen(), 2);
    EXPECT_EQ(sample->index, trainer.order()[1]);
    EXPECT_NE(sample->prediction, -1);
    trainer.trainSample();  // third sample: its batch's update runs too
    EXPECT_EQ(trainer.batch(), 1);
    EXPECT_EQ(trainer.inBatch(), 0);
    EXPECT_EQ(trainer.phase().kind, PhaseKind::Select);
}

TEST(Trainer, EpochOf55000SamplesInBatchesOf32AndHistorySpanningTwoEpochs) {
    TrainingConfig config;  // batch 32, logEvery 50, momentum 0.9
    config.momentum = 0;
    config.epochs = 2;
    auto data = blankDigits(55000);
    // Puts one inked pixel in each blank image, at a position from 300 to 499 that varies with k.
    // The data is filled here because the trainer receives it as const.
    for (int k = 0; k < 55000; ++k) data->images[std::size_t(k) * 784 + 300 + k % 200] = 200;
    Trainer trainer(inputsFor(makeNetwork({3}), data, 55000, config));
    // 55000 / 32 = 1718.75, rounded up because the incomplete last batch counts too.
    EXPECT_EQ(trainer.batchesPerEpoch(), 1719);

    // 1718 full batches use 54976 samples, which leaves 24.
    for (int b = 0; b < 1718; ++b) trainer.trainBatch();
    // The last batch holds 24 samples and its update divides by 24.
    while (trainer.phase().kind != PhaseKind::Update) trainer.step();
    EXPECT_EQ(trainer.inBatch(), 24);
    // Before the update the gradients are sums over the batch, so dividing by 24 gives the mean.
    // With momentum at 0, the largest weight change should be the learning rate, 0.01, times the
    // largest mean. The gradients are read before the step that applies them.
    double largestMean = 0;
    for (float g : trainer.grads().dWByInput[0]) largestMean = std::max(largestMean, std::abs(g / 24.0));
    trainer.step();
    EXPECT_EQ(trainer.epoch(), 1);
    // The batch count runs on across epochs, while the cursor returns to the start of the order.
    EXPECT_EQ(trainer.batch(), 1719);
    EXPECT_EQ(trainer.cursor(), 0);
    EXPECT_DOUBLE_EQ(trainer.lastUpdate()->maxWeightDelta[0], 0.01 * largestMean);

    // One point every 50 batches gives 34 points, the last at batch 1700. The 19 batches after it
    // are not logged at the end of the epoch but carried into the next point.
    ASSERT_EQ(trainer.history().size(), 34u);
    for (std::size_t p = 0; p < 34; ++p) {
        EXPECT_EQ(trainer.history()[p].batch, std::int64_t(50 * (p + 1)));
        EXPECT_EQ(trainer.history()[p].epoch, 0);
    }
    // 1719 + 31 = 1750, the next multiple of 50.
    for (int b = 0; b < 31; ++b) trainer.trainBatch();
    ASSERT_EQ(trainer.history().size(), 35u);
    const HistoryPoint& spanning = trainer.history().back();
    EXPECT_EQ(spanning.batch, 1750);
    EXPECT_EQ(spanning.epoch, 1);
    EXPECT_EQ(spanning.samplesSeen, 55000 + 31 * 32);
    // 600 samples of epoch 0 (18 × 32 + 24) and 992 of epoch 1 were averaged.
    EXPECT_NEAR(spanning.accuracy * 1592, std::round(spanning.accuracy * 1592), 1e-6);
    EXPECT_EQ(spanning.tracked.size(), 8u);
    // One gradient norm per layer: the hidden one and the output.
    EXPECT_EQ(spanning.gradNorm.size(), 2u);
}

TEST(Trainer, BatchLargerThanTheSetMakesOneUpdatePerEpochAndDoneIsFinal) {
    TrainingConfig config;
    config.batchSize = 10;
    config.epochs = 2;
    int epochEnds = 0;
    TrainerInputs inputs = inputsFor(makeNetwork({4}), blankDigits(5), 5, config);
    // The comparison also counts the calls: records must arrive as epoch 0, then epoch 1. The
    // counter is captured by reference, so it has to outlive the trainer.
    inputs.onEpochEnd = [&](const EpochRecord& record) { EXPECT_EQ(record.epoch, epochEnds++); };
    Trainer trainer(std::move(inputs));
    // Only 5 of the 10 samples asked for exist, so the end of the epoch closes the batch and the
    // update runs on those 5.
    trainer.trainBatch();
    EXPECT_EQ(trainer.batch(), 1);
    EXPECT_EQ(trainer.epoch(), 1);
    EXPECT_EQ(trainer.samplesSeen(), 5);
    trainer.trainBatch();
    EXPECT_TRUE(trainer.finished());
    EXPECT_EQ(epochEnds, 2);

    // Taken once training is over. Every call below must then leave the weights, the elapsed time
    // and the batch count as they are.
    const std::vector<float> params = trainer.network().flatten();
    const double elapsed = trainer.elapsedMs();
    EXPECT_EQ(trainer.step().kind, PhaseKind::Done);
    EXPECT_FALSE(trainer.trainSample().has_value());
    trainer.trainBatch();
    trainer.finishCurrent();
    EXPECT_EQ(trainer.network().flatten(), params);
    EXPECT_EQ(trainer.elapsedMs(), elapsed);
    EXPECT_EQ(trainer.batch(), 2);
}

TEST(Trainer, EpochRecordsCarryValidationAndTheirOwnComputingTime) {
    TrainingConfig config;
    config.batchSize = 4;
    config.epochs = 1;
    config.logEvery = 1;
    auto data = std::make_shared<Dataset>(fixtures::syntheticDigits(20, 3));
    TrainerInputs inputs = inputsFor(makeNetwork({4, 3}), data, 8, config);
    // Validation uses images 10 to 12, apart from the training indices 0 to 7. Eight samples in
    // batches of 4 make the single epoch two batches long.
    inputs.validation = ValidationSet{data, {10, 11, 12}};
    Trainer trainer(std::move(inputs));
    trainer.trainBatch();
    // A batch's samples are timed as one stretch (one tick), its update apart (one more); the
    // point is taken before the update's time.
    ASSERT_EQ(trainer.history().size(), 1u);
    EXPECT_EQ(trainer.history()[0].elapsedMs, 1);
    EXPECT_EQ(trainer.elapsedMs(), 2);
    trainer.trainBatch();
    ASSERT_TRUE(trainer.finished());
    const EpochRecord& record = trainer.epochs().at(0);
    EXPECT_TRUE(record.valLoss.has_value());
    EXPECT_TRUE(record.valAccuracy.has_value());
    // Two ticks per batch and one for the validation run.
    EXPECT_EQ(trainer.elapsedMs(), 5);
    EXPECT_EQ(record.durationMs, 5);

    // Without a validation set the epoch is still recorded, but its validation fields stay empty
    // instead of holding a zero that could pass for a result.
    TrainerInputs plain = inputsFor(makeNetwork({4, 3}), data, 8, config);
    Trainer withoutValidation(std::move(plain));
    withoutValidation.trainBatch();
    withoutValidation.trainBatch();
    EXPECT_FALSE(withoutValidation.epochs().at(0).valLoss.has_value());
}

TEST(Trainer, MomentumAndWeightDecayUpdate) {
    TrainingConfig config;
    config.batchSize = 2;
    config.learningRate = 0.1;
    config.momentum = 0.5;
    config.weightDecay = 0.01;
    auto data = std::make_shared<Dataset>(fixtures::syntheticDigits(10, 8));
    // With no hidden layer the network is a single layer from 784 pixels to 10 outputs, which
    // allows the update to be checked by hand.
    Trainer trainer(inputsFor(makeNetwork({}), data, 10, config));
    const Layer& layer = trainer.network().layers[0];
    // The velocity starts at zero, so the momentum term only has an effect in the second round.
    for (int update = 0; update < 2; ++update) {
        while (trainer.phase().kind != PhaseKind::Update) trainer.step();
        std::size_t j = 3, i = 0;
        while (trainer.grads().weightGradient(0, j, i) == 0) ++i;  // an inked pixel
        const double g = trainer.grads().weightGradient(0, j, i) / 2.0;
        // The old weight, velocity and bias must be read before step(), because layer refers to
        // the live network and the update overwrites them.
        const double w = layer.weights[j * 784 + i];
        // New velocity = momentum × old velocity - rate × (mean gradient + decay × weight). With a
        // zero velocity, g = 0.2 and w = 0.5, it is -0.1 × (0.2 + 0.005) = -0.0205.
        const double v = 0.5 * trainer.velocity().weightGradient(0, j, i) - 0.1 * (g + 0.01 * w);
        const double b = layer.biases[j];
        // Biases follow the same rule without the decay term.
        const double vb = 0.5 * trainer.velocity().db[0][j] - 0.1 * (trainer.grads().db[0][j] / 2.0);
        trainer.step();
        // The sum is made in double and rounded to float once. Adding the already rounded velocity
        // could give a different last bit.
        EXPECT_EQ(layer.weights[j * 784 + i], float(w + v));
        EXPECT_EQ(layer.weightsByInput[i * 10 + j], float(w + v));
        EXPECT_EQ(trainer.velocity().weightGradient(0, j, i), float(v));
        EXPECT_EQ(layer.biases[j], float(b + vb));
    }
}

// The first four tracked weights belong to layer 0 and the other four alternate over the later
// layers: 1, 2, 1, 2 with two hidden layers, always 1 with one. With no hidden layer all eight
// stay on layer 0.
TEST(Trainer, TrackedWeightsFollowTheLayerPatternAndTheCentralPixels) {
    struct Case {
        std::vector<int> hidden;
        std::vector<int> layers;
    };
    const Case cases[] = {
        {{64, 32}, {0, 0, 0, 0, 1, 2, 1, 2}}, {{16}, {0, 0, 0, 0, 1, 1, 1, 1}}, {{}, {0, 0, 0, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        for (double seed : {42.0, 7.0, 123.0}) {
            TrainingConfig config;
            config.seed = seed;
            Trainer trainer(inputsFor(makeNetwork(c.hidden), blankDigits(10), 10, config));
            ASSERT_EQ(trainer.tracked().size(), 8u);
            for (int t = 0; t < 8; ++t) {
                const TrackedWeight& weight = trainer.tracked()[t];
                EXPECT_EQ(weight.layer, c.layers[t]);
                EXPECT_LT(weight.neuron, trainer.network().layers[weight.layer].outSize);
                // An input of layer 0 is a pixel, numbered row × 28 + column, so the quotient and
                // remainder by 28 recover the two. Both must lie in the central 12 × 12 square,
                // from 8 to 19.
                if (weight.layer == 0) {
                    EXPECT_GE(weight.input / 28, 8);
                    EXPECT_LE(weight.input / 28, 19);
                    EXPECT_GE(weight.input % 28, 8);
                    EXPECT_LE(weight.input % 28, 19);
                } else {
                    EXPECT_LT(weight.input, trainer.network().layers[weight.layer].inSize);
                }
            }
        }
    }
}

TEST(Trainer, TrainerGeneratorShufflesFirstThenPicksTrackedWeights) {
    TrainingConfig config;
    Trainer trainer(inputsFor(makeNetwork({16}), blankDigits(10), 10, config));
    // 24263 is seed 42 combined with the trainer mask. Replaying the same draws in the same order,
    // shuffle, neuron, row, column, must give the trainer's choices; swapping any two would change
    // every seeded run.
    SeededRandom rng = SeededRandom::fromState(24263);
    std::vector<std::int32_t> order = firstIndices(10);
    rng.shuffle(order);
    EXPECT_EQ(trainer.order(), order);
    const std::uint32_t neuron = rng.nextInt(16);
    // nextInt(12) gives 0 to 11, hence rows 8 to 19. Row 10 and column 9 would give input 10 × 28
    // + 9 = 289.
    const std::uint32_t row = 8 + rng.nextInt(12);
    const std::uint32_t column = 8 + rng.nextInt(12);
    EXPECT_EQ(trainer.tracked()[0].neuron, int(neuron));
    EXPECT_EQ(trainer.tracked()[0].input, int(row * 28 + column));
}

TEST(Trainer, SameSeedReproducesTheRunBitForBit) {
    auto data = std::make_shared<Dataset>(fixtures::syntheticDigits(400, 12));
    // Each run builds a new network and trainer from the seed and shares only the dataset, so
    // nothing learned in one run reaches the next.
    auto run = [&](double seed) {
        TrainingConfig config;
        config.seed = seed;
        config.epochs = 2;
        config.weightDecay = 0.001;
        Trainer trainer(inputsFor(makeNetwork({32, 16}, seed), data, 400, config));
        while (!trainer.finished()) trainer.trainBatch();
        return std::make_pair(trainer.network().flatten(), trainer.epochs().back().trainLoss);
    };
    auto first = run(42), second = run(42), other = run(43);
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
    // A different seed must change the weights; otherwise the equalities above would also hold for
    // a trainer that ignored it.
    EXPECT_NE(first.first, other.first);
}

// Every layer's row-major weights against its input-major mirror, bit for bit.
bool layoutsAgree(const Network& network) {
    for (const Layer& layer : network.layers) {
        for (int j = 0; j < layer.outSize; ++j) {
            for (int i = 0; i < layer.inSize; ++i) {
                const float byNeuron = layer.weights[std::size_t(j) * layer.inSize + i];
                const float byInput = layer.weightsByInput[std::size_t(i) * layer.outSize + j];
                // Comparing bytes is stricter than ==, which would accept 0.0 against -0.0, and it
                // accepts identical NaNs.
                if (std::memcmp(&byNeuron, &byInput, sizeof(float)) != 0) return false;
            }
        }
    }
    return true;
}

// Training keeps the first layer's row-major copy behind until a public call returns: each
// way of training hands back a network whose two layouts agree, the epoch callback included,
// and a run of batches ends with the same weights as the same batches taken one by one.
TEST(Trainer, EveryWayOfTrainingReturnsBothWeightLayoutsInStep) {
    auto data = std::make_shared<Dataset>(fixtures::syntheticDigits(100, 7));
    TrainingConfig config;
    // 100 images in batches of 8 make 13 batches per epoch, the last with 4 images, so the run has
    // 26 batches in all.
    config.batchSize = 8;
    config.epochs = 2;
    auto inputs = [&] { return inputsFor(makeNetwork({16}), data, 100, config); };

    TrainerInputs withCallback = inputs();
    int epochsSeen = 0;
    // Keeps a handle on the network before the inputs are moved away, so that the callback can
    // inspect it in the middle of a run.
    std::shared_ptr<Network> watched = withCallback.network;
    withCallback.onEpochEnd = [&](const EpochRecord&) {
        ++epochsSeen;
        EXPECT_TRUE(layoutsAgree(*watched)) << "at the end of epoch " << epochsSeen;
    };
    Trainer inRuns(std::move(withCallback));
    int runs = 0;
    // The condition depends on the batch count, so stopping at exactly 5 shows that it is
    // consulted between batches and not once per run.
    inRuns.trainBatchesWhile([&] { return inRuns.batch() < 5; });
    EXPECT_EQ(inRuns.batch(), 5);
    EXPECT_TRUE(layoutsAgree(inRuns.network()));
    // The limit of 1000 is far above the 21 batches left, so the run has to stop because training
    // is finished.
    inRuns.trainBatchesWhile([&] { return ++runs < 1000; });
    EXPECT_TRUE(inRuns.finished());
    EXPECT_EQ(epochsSeen, 2);
    EXPECT_TRUE(layoutsAgree(inRuns.network()));

    // A second call to inputs() builds a network with the same initial weights, which makes the
    // final comparison meaningful.
    Trainer oneByOne(inputs());
    while (!oneByOne.finished()) {
        oneByOne.trainBatch();
        ASSERT_TRUE(layoutsAgree(oneByOne.network())) << "after batch " << oneByOne.batch();
    }
    EXPECT_EQ(inRuns.network().flatten(), oneByOne.network().flatten());

    Trainer stepped(inputs());
    while (stepped.phase().kind != PhaseKind::Update) stepped.step();
    stepped.step();
    EXPECT_TRUE(layoutsAgree(stepped.network()));
    // inBatch() is 0 right after an update, so one sample must be trained before the loop, which
    // would otherwise end at once.
    stepped.trainSample();
    while (stepped.inBatch() != 0) stepped.trainSample();
    EXPECT_TRUE(layoutsAgree(stepped.network()));
}

TEST(Trainer, RefusesAnEmptyTrainingSetAndImpossibleConfigurations) {
    TrainingConfig config;
    try {
        Trainer trainer(inputsFor(makeNetwork({4}), blankDigits(10), 0, config));
        // Reached only if the constructor accepted the inputs.
        FAIL();
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Aucune image d’entraînement");
    }
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and a braced list in a range-for needs a single one.
    for (auto breakIt : {+[](TrainingConfig& c) { c.batchSize = 0; }, +[](TrainingConfig& c) { c.logEvery = 0; },
                         +[](TrainingConfig& c) { c.epochs = 0; }, +[](TrainingConfig& c) { c.learningRate = NAN; }}) {
        TrainingConfig bad;
        breakIt(bad);
        try {
            Trainer trainer(inputsFor(makeNetwork({4}), blankDigits(10), 10, bad));
            FAIL();
        } catch (const EngineError& error) {
            EXPECT_STREQ(error.what(), "Configuration d’entraînement invalide");
        }
    }
    // With 10 images the valid indices are 0 to 9, so 10 is the first one out of range.
    TrainerInputs outOfRange = inputsFor(makeNetwork({4}), blankDigits(10), 10, config);
    outOfRange.trainIndices.push_back(10);
    EXPECT_THROW(Trainer{std::move(outOfRange)}, EngineError);
}
