// Setup, run, pause, steps, focus and the snapshot rules of the engine service, driven on a
// hand-driven clock.

#include <gtest/gtest.h>

#include "tests/engine_harness.h"

namespace quorvane {
namespace {

// Drives an engine through setup, run, pause, steps and focus, and checks the snapshots it posts.
// Time moves when a test changes the clock, when the engine reads it (by advancePerRead) or
// through the timer, which fires when a test asks, so slices and intervals can be checked to the
// millisecond. `step` and `run` build the commands, and `longSetup` keeps a run going while many
// ticks are observed. `lateFastTicks` records what each tick posted, for the two tests that
// measure the spacing of snapshots and of parameters.
json step(const char* kind) { return {{"type", "step"}, {"kind", kind}}; }
// The pace is sent in both modes but sets the timer's delay in paced mode; fast runs here leave it
// at its default.
json run(const char* mode, double pace = 5) { return {{"type", "run"}, {"mode", mode}, {"imagesPerSecond", pace}}; }

// 50 epochs of 35 batches make 1750 batches, enough for the observed ticks to end before the
// training does.
json longSetup() {
    json setup = smallSetup();
    setup["config"]["epochs"] = 50;
    return setup;
}

TEST(EngineTraining, DatasetsAnswerReadyAndSetupAnswersAFreshSnapshot) {
    EngineHarness engine;
    engine.send(syntheticDatasetsMessage(1200, 200));
    ASSERT_EQ(engine.posted.size(), 1u);
    EXPECT_EQ(engine.posted[0], json({{"type", "ready"}, {"trainCount", 1200}, {"testCount", 200}}));

    engine.posted.clear();
    engine.send({{"type", "setup"}, {"setup", smallSetup()}});
    ASSERT_EQ(engine.posted.size(), 1u);
    const json snapshot = engine.lastSnapshot();
    EXPECT_EQ(snapshot["status"], "idle");
    EXPECT_EQ(snapshot["setup"], smallSetup());
    EXPECT_EQ(snapshot["phase"], json({{"kind", "select"}}));
    EXPECT_EQ(snapshot["epochSize"], 1100);
    // 1100 images fill 34 batches of 32, which is 1088, and the last 12 make a shorter 35th.
    EXPECT_EQ(snapshot["batchesPerEpoch"], 35);
    EXPECT_EQ(snapshot["totalSamples"], 2200);
    EXPECT_EQ(snapshot["sizes"], json({784, 8, 10}));
    EXPECT_EQ(snapshot["checkpointEpochs"], json::array({0}));
    // A weight for each connection and a bias for each neuron: 6272 + 8 + 80 + 10 = 6370.
    EXPECT_EQ(numericListLength(snapshot["params"]), 784u * 8 + 8 + 8 * 10 + 10);
    EXPECT_TRUE(snapshot["current"].is_null());
    EXPECT_TRUE(snapshot["input"].is_null());
    EXPECT_EQ(snapshot["layers"].size(), 2u);
    EXPECT_EQ(snapshot["tracked"].size(), 8u);
    EXPECT_EQ(snapshot["focus"]["layer"], 0);
    EXPECT_EQ(snapshot["focus"]["input"], -1);
    EXPECT_EQ(snapshot["imagesPerSecond"], 0);
}

TEST(EngineTraining, RunBeforeAnySetupOnlyStoresModeAndPace) {
    EngineHarness engine;
    engine.send(run("paced", 200));
    EXPECT_TRUE(engine.posted.empty());
    // No timer may be armed without a training, or a tick would find nothing to train.
    EXPECT_FALSE(engine.environment.timerDue);

    engine.start();
    engine.send(step("sample"));
    // The mode sent before the setup is still in force after it.
    EXPECT_EQ(engine.lastSnapshot()["mode"], "paced");
}

TEST(EngineTraining, StopAfterBatchesPausesFastRunsButNotSteps) {
    EngineHarness engine;
    // The clock must move when it is read, since a fast slice ends on elapsed time.
    engine.environment.advancePerRead = 0.01;
    json setup = smallSetup();
    setup["stopAfterBatches"] = 20;
    engine.start(setup);

    engine.send(run("fast"));
    engine.drainTimer();
    json snapshot = engine.lastSnapshot();
    EXPECT_EQ(snapshot["status"], "paused");
    EXPECT_EQ(snapshot["batch"], 20);
    // 20 batches of 32 images; the first 34 batches of an epoch are full.
    EXPECT_EQ(snapshot["samplesSeen"], 640);

    engine.posted.clear();
    engine.send(run("fast"));
    // The run arms the timer once, and that tick finds the limit already reached and pauses
    // without training, so the image count stays at 640.
    EXPECT_EQ(engine.drainTimer(), 1);  // pauses again at once
    snapshot = engine.lastSnapshot();
    EXPECT_EQ(snapshot["status"], "paused");
    EXPECT_EQ(snapshot["samplesSeen"], 640);

    // A step goes past the limit: batch 21 brings the count to 21 * 32 = 672.
    engine.send(step("batch"));
    EXPECT_EQ(engine.lastSnapshot()["batch"], 21);
    EXPECT_EQ(engine.lastSnapshot()["samplesSeen"], 672);
}

TEST(EngineTraining, PhaseStepAfterSetupTakesASampleAndShowsItsPixels) {
    EngineHarness engine;
    engine.start();
    engine.send(step("phase"));
    const json snapshot = engine.lastSnapshot();
    EXPECT_EQ(snapshot["status"], "paused");
    EXPECT_EQ(snapshot["phase"], json({{"kind", "forward"}, {"layer", 0}}));
    const json& current = snapshot["current"];
    // The sample has been chosen but not yet passed through the network, so there is no prediction
    // to show.
    EXPECT_EQ(current["prediction"], -1);
    EXPECT_EQ(current["correct"], false);

    // The pixels are those of the sample's image, and the input is their encoding.
    json datasets = syntheticDatasetsMessage(1200, 200);
    const auto images = readNumbers(datasets["train"]["images"], "x");
    const auto pixels = readNumbers(current["pixels"], "x");
    const auto input = readNumbers(snapshot["input"], "x");
    ASSERT_EQ(pixels.size(), 784u);
    const std::size_t index = current["index"].get<std::size_t>();
    double ink = 0;
    for (std::size_t i = 0; i < 784; ++i) {
        EXPECT_EQ(pixels[i], images[index * 784 + i]);
        EXPECT_FLOAT_EQ(input[i], static_cast<float>(pixels[i] * (1.0 / 255.0)));
        ink += pixels[i];
    }
    // A blank image would satisfy the comparisons above without proving that the right one was
    // shown.
    EXPECT_GT(ink, 0);
}

TEST(EngineTraining, EpochStepFromMidEpochFinishesThatEpochOnly) {
    EngineHarness engine;
    engine.start();
    // Leaves the epoch one batch and one image in, so the epoch step must complete a batch that is
    // already open.
    engine.send(step("batch"));
    engine.send(step("sample"));
    engine.send(step("epoch"));
    const json snapshot = engine.lastSnapshot();
    EXPECT_EQ(snapshot["epoch"], 1);
    EXPECT_EQ(snapshot["cursor"], 0);
    // 35 and not 36: the image trained alone counts in its batch, and the epoch ends on its usual
    // number.
    EXPECT_EQ(snapshot["batch"], 35);
    EXPECT_EQ(snapshot["samplesSeen"], 1100);
    EXPECT_EQ(snapshot["epochs"].size(), 1u);
    EXPECT_FALSE(snapshot["epochs"][0]["valLoss"].is_null());
    EXPECT_EQ(snapshot["checkpointEpochs"], json({0, 1}));
}

TEST(EngineTraining, DoneAfterTheLastEpochAndThenRunAndStepDoNothing) {
    EngineHarness engine;
    engine.environment.advancePerRead = 0.01;
    engine.start();
    engine.send(run("fast"));
    engine.drainTimer();
    EXPECT_EQ(engine.lastSnapshot()["status"], "done");
    EXPECT_EQ(engine.lastSnapshot()["phase"], json({{"kind", "done"}}));
    EXPECT_EQ(engine.lastSnapshot()["checkpointEpochs"], json({0, 1, 2}));

    engine.posted.clear();
    engine.send(run("fast"));
    engine.send(step("batch"));
    // A finished training posts nothing, not even a snapshot, and arms no timer.
    EXPECT_TRUE(engine.posted.empty());
    EXPECT_FALSE(engine.environment.timerDue);
}

TEST(EngineTraining, FastTicksTrainWholeBatchesForAboutFortyMilliseconds) {
    EngineHarness engine;
    // Computing time as the clock sees it: a batch reads the clock five times (the slice's
    // test, its samples' stretch, its update), so 10 ms a batch and four batches a slice.
    engine.environment.advancePerRead = 2;
    engine.start(longSetup());
    // What one batch costs on this clock, so the overrun can be bounded by it.
    double before = engine.environment.now;
    // Measured with a single step before the run starts, and used below as the overrun allowed to
    // a slice.
    engine.send(step("batch"));
    const double oneBatchMs = engine.environment.now - before;
    ASSERT_GT(oneBatchMs, 1);

    engine.send(run("fast"));
    before = engine.environment.now;
    for (int tick = 0; tick < 5; ++tick) {
        ASSERT_TRUE(engine.environment.fireTimer(engine.service));
        // A delay of zero asks for the next slice at once; fast mode does not wait between slices.
        EXPECT_EQ(engine.environment.armedDelays.back(), 0);
        const double spent = engine.environment.now - before;
        // The time is tested between batches, so a slice lasts at least 40 ms and runs over by at
        // most the batch in progress.
        EXPECT_GE(spent, 40);
        EXPECT_LT(spent, 40 + oneBatchMs + 0.05);  // one batch and a few clock reads of overrun at most
        before = engine.environment.now;
    }
    engine.send({{"type", "pause"}});
    const json snapshot = engine.lastSnapshot();
    EXPECT_EQ(snapshot["status"], "paused");
    EXPECT_EQ(snapshot["inBatch"], 0);  // whole batches only
    // One batch from the step and one for each of five ticks make 6; more than that shows that
    // slices hold several batches.
    EXPECT_GT(snapshot["batch"].get<std::int64_t>(), 1 + 5);
    EXPECT_FALSE(engine.environment.timerDue);
}

TEST(EngineTraining, PacedModeTrainsOneImagePerTickAtTheChosenPace) {
    struct Case {
        double pace;
        double delayMs;
    };
    // The delay is 1000 / pace: half an image a second waits 2000 ms, 200 images a second wait 5
    // ms.
    for (const Case c : {Case{0.5, 2000}, Case{200, 5}, Case{4, 250}}) {
        EngineHarness engine;
        engine.start();
        engine.send(run("paced", c.pace));
        // Drops the delay armed by the run itself, leaving one for each of the three ticks.
        engine.environment.armedDelays.clear();
        for (int tick = 0; tick < 3; ++tick) engine.environment.fireTimer(engine.service);
        EXPECT_EQ(engine.environment.armedDelays, std::vector<double>(3, c.delayMs)) << c.pace;
        // Every image gets its own snapshot.
        const auto snapshots = engine.snapshots();
        ASSERT_EQ(snapshots.size(), 3u);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(snapshots[k]["samplesSeen"], k + 1);
        EXPECT_EQ(snapshots[2]["status"], "running");
        EXPECT_NEAR(snapshots[2]["imagesPerSecond"].get<double>(), c.pace, c.pace * 1e-9);
    }
}

// One fast tick as the engine saw it: the clock when it chose whether to post a snapshot
// (its last clock read of the tick), and the snapshot if one went out.
struct TickSeen {
    double atMs;
    json snapshot;
};

// Fast ticks while training runs, each fired late by 0 to 30 ms as a busy worker would, so
// the time since the last snapshot takes many values on both sides of each interval.
std::vector<TickSeen> lateFastTicks(EngineHarness& engine, int count) {
    std::vector<TickSeen> ticks;
    for (int tick = 0; tick < count; ++tick) {
        // 7 and 31 have no common factor, so 31 ticks in a row take each lateness from 0 to 30 ms
        // once: 0, 7, 14, 21, 28, 4 and so on.
        engine.environment.now += (tick * 7) % 31;
        engine.environment.fireTimer(engine.service);
        // A read returns the time and then advances the clock, so the last value the engine saw is
        // one advance behind now.
        ticks.push_back({engine.environment.now - engine.environment.advancePerRead, engine.lastSnapshot()});
        // Emptied after each tick so that a null snapshot means this tick posted none.
        engine.posted.clear();
        // Once the training has stopped there are no more ticks to observe; the caller sees a
        // shorter list.
        if (!ticks.back().snapshot.is_null() && ticks.back().snapshot["status"] != "running") break;
    }
    return ticks;
}

TEST(EngineTraining, RunningSnapshotsGoOutOnceSixtySixMillisecondsHavePassedAndNotBefore) {
    EngineHarness engine;
    engine.environment.advancePerRead = 1;  // 5 ms a batch: the run lasts for hundreds of slices
    engine.start(longSetup());
    double lastSnapshotMs = engine.environment.now - engine.environment.advancePerRead;  // the setup's
    engine.send(run("fast"));

    bool heldJustBefore = false, sentJustAfter = false;
    const std::vector<TickSeen> ticks = lateFastTicks(engine, 200);
    // At 5 ms a batch a slice of 40 ms holds about 8, so 200 ticks take about 1600 of the 1750
    // batches.
    ASSERT_EQ(ticks.size(), 200u) << "the run ended before the ticks did";
    for (const TickSeen& tick : ticks) {
        const double since = tick.atMs - lastSnapshotMs;
        // Checks both directions at once: a snapshot sent before 66 ms fails, and so does one held
        // back from 66 ms on.
        EXPECT_EQ(!tick.snapshot.is_null(), since >= 66) << "at " << since << " ms since the last snapshot";
        if (!tick.snapshot.is_null()) lastSnapshotMs = tick.atMs;
        heldJustBefore = heldJustBefore || (tick.snapshot.is_null() && since >= 60);
        sentJustAfter = sentJustAfter || (!tick.snapshot.is_null() && since < 72);
    }
    // Without ticks close to both sides of 66 ms, a somewhat different interval would pass the
    // loop unnoticed.
    EXPECT_TRUE(heldJustBefore && sentJustAfter) << "no tick came within 6 ms of the interval";
}

TEST(EngineTraining, ParametersTravelOnceTwoHundredMillisecondsHavePassedWhileRunning) {
    EngineHarness engine;
    engine.environment.advancePerRead = 1;  // 5 ms a batch: epochs end seldom against the 200 ms interval
    engine.start(longSetup());
    double lastParamsMs = engine.environment.now - engine.environment.advancePerRead;  // the setup's snapshot
    engine.send(run("fast"));

    bool heldJustBefore = false, sentJustAfter = false;
    std::size_t withParams = 0;
    const std::vector<TickSeen> ticks = lateFastTicks(engine, 200);
    for (const TickSeen& tick : ticks) {
        if (tick.snapshot.is_null()) continue;
        // Measured from the last snapshot that carried parameters, not from the last snapshot.
        // With snapshots at 70, 140 and 210 ms, the third is the first to carry them.
        const double since = tick.atMs - lastParamsMs;
        const bool carried = tick.snapshot["params"].is_binary();
        // Strictly more than 200 ms, unlike the 66 ms interval, which includes its bound.
        EXPECT_EQ(carried, since > 200) << "at " << since << " ms since the last parameters";
        if (carried) {
            lastParamsMs = tick.atMs;
            ++withParams;
        }
        heldJustBefore = heldJustBefore || (!carried && since >= 180);
        sentJustAfter = sentJustAfter || (carried && since < 230);
    }
    EXPECT_GE(withParams, 10u);
    EXPECT_TRUE(heldJustBefore && sentJustAfter) << "no snapshot came near the interval";

    engine.send({{"type", "pause"}});
    EXPECT_TRUE(engine.lastSnapshot()["params"].is_binary());  // not running: always carried
}

TEST(EngineTraining, ThrottledSnapshotsAreSpacedAndHistoryIsSentExactlyOnce) {
    EngineHarness engine;
    engine.environment.advancePerRead = 0.002;  // short ticks: many are not reported
    engine.start();
    engine.send(run("fast"));
    engine.drainTimer();
    const auto snapshots = engine.snapshots();
    std::vector<std::int64_t> historyBatches;
    for (const json& snapshot : snapshots) {
        for (const json& point : snapshot["newHistory"]) historyBatches.push_back(point["batch"].get<std::int64_t>());
    }
    std::vector<std::int64_t> expected;
    // Two epochs make 70 batches, and a point every 5 gives 14 of them, from 5 to 70. A point
    // recorded while snapshots are held back must wait for the next one: a lost point leaves a gap
    // in the list, and one sent again appears twice.
    for (std::int64_t batch = 5; batch <= 70; batch += 5) expected.push_back(batch);
    EXPECT_EQ(historyBatches, expected);
    EXPECT_EQ(snapshots.back()["status"], "done");
}

TEST(EngineTraining, RateIsReportedOnlyWhileRunning) {
    EngineHarness engine;
    engine.environment.advancePerRead = 1;  // 5 ms a batch: the run lasts for hundreds of slices
    engine.start(longSetup());
    engine.send(run("fast"));
    for (int tick = 0; tick < 40; ++tick) engine.environment.fireTimer(engine.service);
    const json running = engine.lastSnapshot();
    // Checked first, because a run that had ended would make the rate below meaningless.
    ASSERT_EQ(running["status"], "running");
    EXPECT_GT(running["imagesPerSecond"].get<double>(), 0);
    engine.send({{"type", "pause"}});
    EXPECT_EQ(engine.lastSnapshot()["imagesPerSecond"], 0);
}

TEST(EngineTraining, FocusIsCappedToTheNetworkAndShowsTheNeuronsWork) {
    EngineHarness engine;
    engine.start();
    engine.send(step("batch"));
    engine.send(step("phase"));  // select: a current sample with its input
    // Layer 9 becomes 1, the last one, and neuron 99 becomes 9, the last of its ten. Input 5 is
    // kept, since that layer has 8 inputs.
    engine.send({{"type", "focus"}, {"focus", {{"layer", 9}, {"neuron", 99}, {"input", 5}}}});
    json focus = engine.lastSnapshot()["focus"];
    EXPECT_EQ(focus["layer"], 1);
    EXPECT_EQ(focus["neuron"], 9);
    EXPECT_EQ(focus["input"], 5);
    EXPECT_EQ(numericListLength(focus["weights"]), 8u);

    // The other end: layer -2 becomes 0, while neuron 3 exists in a layer of 8 and is kept.
    engine.send({{"type", "focus"}, {"focus", {{"layer", -2}, {"neuron", 3}, {"input", -1}}}});
    const json snapshot = engine.lastSnapshot();
    focus = snapshot["focus"];
    EXPECT_EQ(focus["layer"], 0);
    const auto weights = readNumbers(focus["weights"], "x");
    const auto contributions = readNumbers(focus["contributions"], "x");
    const auto input = readNumbers(snapshot["input"], "x");
    const auto params = readNumbers(snapshot["params"], "x");
    ASSERT_EQ(weights.size(), 784u);
    bool someContribution = false;
    for (std::size_t i = 0; i < 784; ++i) {
        // Parameters begin with layer 0's weights, one row of 784 for each neuron, so neuron 3
        // starts at 3 * 784 = 2352.
        EXPECT_EQ(weights[i], params[3 * 784 + i]);  // neuron 3's row of layer 0
        EXPECT_EQ(contributions[i], static_cast<float>(weights[i] * input[i]));
        someContribution = someContribution || contributions[i] != 0;
    }
    // Guards against a comparison of zeros with zeros, which a blank input would pass.
    EXPECT_TRUE(someContribution);
    // One batch was applied with momentum: the neuron's velocities are not all zero.
    const auto velocity = readNumbers(focus["velocity"], "x");
    EXPECT_TRUE(std::any_of(velocity.begin(), velocity.end(), [](double v) { return v != 0; }));
}

TEST(EngineTraining, AFailedSetupLeavesThePreviousTrainingInPlace) {
    EngineHarness engine;
    engine.start();
    engine.send(step("batch"));
    json empty = smallSetup();
    empty["name"] = "vide";
    // A limit of zero is well formed but selects no images, so the setup fails later than a
    // malformed one would.
    empty["subset"] = {{"limit", 0}};
    engine.posted.clear();
    engine.send({{"type", "setup"}, {"setup", empty}});
    ASSERT_EQ(engine.posted.size(), 1u);
    EXPECT_EQ(engine.posted[0], json({{"type", "error"}, {"message", "Aucune image d’entraînement"}}));

    engine.send(step("batch"));
    const json snapshot = engine.lastSnapshot();
    EXPECT_EQ(snapshot["setup"]["name"], "essai");
    // One batch before the refused setup and one after it: the training went on from where it was.
    EXPECT_EQ(snapshot["batch"], 2);
}

TEST(EngineTraining, DrawnDigitsJoinTheTrainingSetWhenAsked) {
    EngineHarness engine;
    // Sent by hand because the drawings must arrive before the setup that selects them, while
    // start() would send both at once.
    engine.send(syntheticDatasetsMessage(1200, 200));
    json digits = syntheticDatasetRecord("dessins", 12, 9);
    engine.send({{"type", "userDigits"}, {"images", digits["images"]}, {"labels", digits["labels"]}});
    json setup = smallSetup();
    setup["subset"] = {{"limit", 500}, {"includeUserDigits", true}};
    engine.send({{"type", "setup"}, {"setup", setup}});
    // The limit of 500 applies to the dataset images, and the 12 drawings are added on top: 512.
    EXPECT_EQ(engine.lastSnapshot()["epochSize"], 512);
}

}  // namespace
}  // namespace quorvane
