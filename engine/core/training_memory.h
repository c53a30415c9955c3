#pragma once
// The memory a training needs, checked before anything of that size is allocated: a network
// too large for the engine would otherwise take minutes to fill with random weights, hold the
// engine's thread all that time, and leave the WebAssembly memory grown to its limit for good.

#include <cstdint>

#include "core/network.h"
#include "core/trainer.h"

namespace quorvane {

// What one training may hold at once. The WebAssembly memory stops at 2 GiB, and the
// datasets and the model file written at export come on top of the training's own arrays.
inline constexpr double kTrainingMemoryLimitBytes = 1024.0 * 1024 * 1024;

// Bytes held by training `arch` for `config.epochs` epochs and exporting the result: the
// weights and their input-major mirror, the batch gradients, the momentum velocities, the
// update's squared gradients (doubles, largest layer), one parameter copy per epoch boundary,
// the copy a snapshot carries, the model file with all those copies, and the traces of the
// trainer and of one request. In double, so that no count can overflow.
double trainingMemoryBytes(const Architecture& arch, const TrainingConfig& config);

// Fails with "Réseau trop grand pour la mémoire du moteur : …" (the need and the limit in
// Mo) when the need exceeds kTrainingMemoryLimitBytes.
void requireTrainingMemory(const Architecture& arch, const TrainingConfig& config);

}  // namespace quorvane
