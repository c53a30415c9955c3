#pragma once

// Training runs whose results are pinned: engine/service/tests/pinned_runs.json lists the
// setups, the data (slices of the packaged real digits) and the digest each run must give.
// Any change to how the engine computes must leave every digest as it is, natively
// (pinned_runs_test.cpp) and in WebAssembly (engine/web/tests/pinned.test.mjs, which repeats
// the run and the digest in JavaScript; a change here must be made there too).

#include <string>
#include <vector>

#include "core/network.h"
#include "service/typed_buffers.h"

namespace quorvane {

// One run through a fresh engine service: "datasets" (train and test slices of `digits` as
// `data` gives them), "userDigits" (the drawings slice), "setup", the listed steps, a "fast"
// run drained to the end, then "inspect" of test image 0, "evaluate" on "test" and
// "checkpoint" of epoch 1. Returns every message the engine posted, in order.
std::vector<json> runPinned(const Dataset& digits, const json& data, const json& steps, const json& setup);

// FNV-1a (16 hex digits) over, in order: the last snapshot's params, lastUpdate (gradNorm,
// maxWeightDelta), running (loss, accuracy) and layers (z, a, dz); every history point of
// every snapshot (epoch, batch, samplesSeen, loss, accuracy, gradNorm, tracked); the last
// snapshot's epoch records (epoch, trainLoss, trainAccuracy, valLoss, valAccuracy, null as
// −1); the inspection (z, a, probabilities, prediction, loss, dz, dInput, saliency); the
// evaluation (loss, accuracy, confusion row by row); the checkpoint's params. Typed arrays
// are hashed as their bytes, numbers as float64 bytes. Times are left out.
std::string pinnedDigest(const std::vector<json>& outbox);

}  // namespace quorvane
