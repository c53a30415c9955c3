/*
 * Checks how training and validation indices are chosen from a dataset, then how a network is
 * scored on a list of indices. Selection sets aside the tail of the dataset for validation,
 * shuffles the remaining candidates with a generator derived from the seed, then applies class
 * quotas and the limit in that shuffled order. Because the order depends on the seed and the pool,
 * a limited selection must be a prefix of the unlimited one, and several tests rely on that. Drawn
 * digits join afterwards, through a separate call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "core/evaluation.h"
#include "core/seeded_random.h"
#include "core/selection.h"
#include "test_data.h"

using namespace quorvane;

namespace {

// Labels only: selection never looks at the pixels.
Dataset labelsOnly(int count, std::uint32_t seed) {
    Dataset dataset;
    dataset.count = count;
    SeededRandom rng = SeededRandom::fromState(seed);
    for (int k = 0; k < count; ++k) dataset.labels.push_back(std::uint8_t(rng.nextInt(10)));
    return dataset;
}

// Tallies the labels behind a list of indices. Labels must be below 10, since each is used
// directly as a position in the array.
std::array<int, 10> classCounts(const Dataset& dataset, const std::vector<std::int32_t>& indices) {
    std::array<int, 10> counts{};
    for (std::int32_t index : indices) ++counts[dataset.labels[index]];
    return counts;
}

}  // namespace

TEST(Selection, HoldsOutTheLastImagesAndShufflesTheRestWithTheSelectionSeed) {
    Dataset mnist = labelsOnly(60000, 1);
    Selection selection = selectTrainingSet(mnist, 5000, {}, 42);
    ASSERT_EQ(selection.validation.size(), 5000u);
    EXPECT_EQ(selection.validation.front(), 55000);
    EXPECT_EQ(selection.validation.back(), 59999);
    EXPECT_TRUE(std::is_sorted(selection.validation.begin(), selection.validation.end()));

    // Rebuilds the expected order independently: the candidates 0 to 54999, shuffled from state
    // 55888, which is what seed 42 gives once combined with the selection mask.
    std::vector<std::int32_t> expected(55000);
    std::iota(expected.begin(), expected.end(), 0);
    SeededRandom::fromState(55888).shuffle(expected);
    EXPECT_EQ(selection.train, expected);
}

TEST(Selection, ValidationNeverLeavesFewerThan1000Candidates) {
    struct Case {
        int count;
        std::size_t validation;
        std::int32_t firstValidation;
        std::size_t train;
    };
    // The requested 5000 shrinks until 1000 candidates remain: 5500 images give 5500 - 1000 = 4500
    // for validation. With 1000 images or fewer nothing is held out, and all of them stay
    // candidates.
    for (Case c : {Case{5500, 4500, 1000, 1000}, Case{900, 0, 0, 900}, Case{1000, 0, 0, 1000}}) {
        Selection selection = selectTrainingSet(labelsOnly(c.count, 2), 5000, {}, 42);
        EXPECT_EQ(selection.validation.size(), c.validation) << c.count;
        // front() may not be called on an empty vector, and two of the cases hold nothing out.
        if (c.validation) {
            EXPECT_EQ(selection.validation.front(), c.firstValidation);
        }
        EXPECT_EQ(selection.train.size(), c.train) << c.count;
        EXPECT_LT(*std::max_element(selection.train.begin(), selection.train.end()),
                  std::int32_t(c.count - c.validation));
    }
    // A negative request counts as zero.
    EXPECT_TRUE(selectTrainingSet(labelsOnly(3000, 2), -5, {}, 42).validation.empty());
}

TEST(Selection, LimitTakesTheFirstCandidatesOfTheShuffle) {
    Dataset mnist = labelsOnly(60000, 3);
    SubsetSpec subset;
    subset.limit = 500;
    Selection limited = selectTrainingSet(mnist, 5000, subset, 42);
    Selection full = selectTrainingSet(mnist, 5000, {}, 42);
    ASSERT_EQ(limited.train.size(), 500u);
    // Both calls use seed 42 and the same pool, so the limit may only cut the shuffled list, never
    // reorder it.
    EXPECT_TRUE(std::equal(limited.train.begin(), limited.train.end(), full.train.begin()));
    // A limit of 0 is a real limit that selects nothing, unlike an unset one, which selects the
    // whole pool.
    subset.limit = 0;
    EXPECT_TRUE(selectTrainingSet(mnist, 5000, subset, 42).train.empty());
}

TEST(Selection, ClassFractionsSetQuotasOnTheWholeCandidatePool) {
    // 55 000 candidates with 5 050 threes and 4 949 fives, as in the unbalanced experiment.
    Dataset mnist;
    mnist.count = 60000;
    mnist.labels.assign(60000, 0);
    // Lays out 5050 threes, then 4949 fives up to index 9998, then the last digit of k. Threes and
    // fives in that last stretch become 0, so the two counts stay exact. The final 5000 images
    // keep label 0 and fall into validation.
    for (int k = 0; k < 55000; ++k)
        mnist.labels[k] = std::uint8_t(k < 5050 ? 3 : k < 9999 ? 5 : k % 10 == 3 || k % 10 == 5 ? 0 : k % 10);
    SubsetSpec subset;
    subset.classFractions = std::array<double, 10>{1, 1, 1, 0.01, 1, 0.01, 1, 1, 0.01, 1};
    Selection selection = selectTrainingSet(mnist, 5000, subset, 42);
    std::array<int, 10> available{};
    for (int k = 0; k < 55000; ++k) ++available[mnist.labels[k]];
    std::array<int, 10> taken = classCounts(mnist, selection.train);
    // 5050 × 0.01 = 50.5 rounds up to 51, and 4949 × 0.01 = 49.49 rounds down to 49.
    EXPECT_EQ(taken[3], 51);
    EXPECT_EQ(taken[5], 49);
    EXPECT_EQ(taken[8], int(classQuota(available[8], 0.01)));
    for (int k : {0, 1, 2, 4, 6, 7, 9}) EXPECT_EQ(taken[k], available[k]) << k;

    // With a limit too, the limit takes the first eligible candidates.
    subset.limit = 300;
    Selection both = selectTrainingSet(mnist, 5000, subset, 42);
    EXPECT_EQ(both.train.size(), 300u);
    EXPECT_TRUE(std::equal(both.train.begin(), both.train.end(), selection.train.begin()));
}

TEST(Selection, QuotaRoundingAndExtremeFractions) {
    struct Case {
        std::int64_t available;
        double fraction;
        std::int64_t quota;
    };
    // Halves round up: 5 × 0.5 = 2.5 gives 3, where rounding to even would give 2. Fractions above
    // 1 take the whole class and negative ones take none.
    for (Case c : {Case{5050, 0.01, 51}, Case{4949, 0.01, 49}, Case{5, 0.5, 3}, Case{3, 0.5, 2}, Case{100, 0, 0},
                   Case{100, 2.5, 100}, Case{100, -1, 0}}) {
        EXPECT_EQ(classQuota(c.available, c.fraction), c.quota) << c.available << " × " << c.fraction;
    }
    Dataset mnist = labelsOnly(3000, 4);
    SubsetSpec subset;
    // Fraction 0 drops the zeros entirely, while 3 is treated as the whole class, so the selection
    // should hold exactly the images with a non-zero label.
    subset.classFractions = std::array<double, 10>{0, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    Selection selection = selectTrainingSet(mnist, 0, subset, 7);
    EXPECT_EQ(classCounts(mnist, selection.train)[0], 0);
    std::vector<std::int32_t> sorted = selection.train;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());  // no duplicates
    EXPECT_EQ(std::int64_t(selection.train.size()), 3000 - std::count(mnist.labels.begin(), mnist.labels.end(), 0));
}

TEST(Selection, DrawnDigitsAreAppendedAfterTheLimitedSelection) {
    Dataset mnist = fixtures::syntheticDigits(2000, 5, "MNIST entraînement");
    Dataset drawings = fixtures::syntheticDigits(12, 6, "dessins");
    SubsetSpec subset;
    subset.limit = 500;
    subset.includeUserDigits = true;
    Selection selection = selectTrainingSet(mnist, 5000, subset, 42);
    ExtendedTrainingSet extended = extendWithUserDigits(mnist, drawings, selection.train);
    // Of 2000 images, 1000 go to validation and 1000 remain as candidates; the limit keeps 500 of
    // them, and the 12 drawings bring the total to 512. The limit does not count the drawings.
    ASSERT_EQ(extended.train.size(), 512u);
    // The extended dataset stores the drawings after the 2000 original images, so drawing k has
    // index 2000 + k.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(extended.train[500 + k], 2000 + k);
    EXPECT_EQ(extended.dataset->name, "MNIST + dessins");
    EXPECT_EQ(extended.dataset->count, 2012);
    EXPECT_NO_THROW(validateDataset(*extended.dataset));
    EXPECT_TRUE(
        std::equal(drawings.images.begin(), drawings.images.end(), extended.dataset->images.begin() + 2000 * 784));
    EXPECT_EQ(extended.dataset->labels[2011], drawings.labels[11]);
}

TEST(Evaluation, ConfusionSumsToTheCountAndItsDiagonalToTheCorrectOnes) {
    Dataset data = fixtures::syntheticDigits(300, 9);
    Architecture arch;
    arch.hidden = {8};
    SeededRandom rng(1);
    Network network = Network::random(arch, rng);
    std::vector<std::int32_t> indices(300);
    std::iota(indices.begin(), indices.end(), 0);
    Evaluation result = evaluate(network, data, indices, Encoding{});
    std::int64_t total = 0, diagonal = 0;
    for (int y = 0; y < 10; ++y) {
        for (int c = 0; c < 10; ++c) total += result.confusion[y][c];
        diagonal += result.confusion[y][y];
    }
    // Each of the 300 images must land in one cell of the matrix, whatever the untrained network
    // predicts.
    EXPECT_EQ(total, 300);
    EXPECT_DOUBLE_EQ(result.accuracy, diagonal / 300.0);
    EXPECT_GT(result.loss, 0);

    // With no indices there is nothing to average, and the result must be zeros rather than the
    // NaN of 0 / 0.
    Evaluation empty = evaluate(network, data, {}, Encoding{});
    EXPECT_EQ(empty.loss, 0);
    EXPECT_EQ(empty.accuracy, 0);
    for (const auto& row : empty.confusion) {
        for (std::int64_t count : row) EXPECT_EQ(count, 0);
    }
}
