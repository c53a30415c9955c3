#pragma once

// The fixed training run whose results must be bit-identical natively and in WebAssembly,
// and the digest of its results. engine/web/tests/parity.test.mjs repeats both in
// JavaScript; any change here must be made there too.

#include <cstdint>
#include <vector>

#include "service/typed_buffers.h"

namespace quorvane {

// datasets (1200 training, 200 test synthetic digits) → setup → steps of every kind →
// run "fast" (the caller drains the timer after each message) → checkpoint of epoch 1.
std::vector<json> parityRunMessages();

struct ParityDigest {
    std::uint64_t value = 0;
    std::size_t paramCount = 0;
    std::size_t historyCount = 0;
};

// FNV-1a (64 bits) over: the last snapshot's params (float32 bytes); for every history point
// in order, epoch, batch, samplesSeen, loss, accuracy, then its gradNorm and tracked values
// (float64 bytes); for every epoch record of the last snapshot, epoch, trainLoss,
// trainAccuracy, valLoss, valAccuracy (null as −1); the checkpoint reply's params.
// Times are left out: they are the only values that may differ between runs.
ParityDigest parityDigest(const std::vector<json>& outbox);

}  // namespace quorvane
