#include "core/training_memory.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/engine_error.h"

namespace quorvane {

namespace {

constexpr double kBytesPerFloat = 4;
constexpr double kMegabyte = 1024.0 * 1024;

std::string megabytes(double bytes) {
    // Beyond this the figure says nothing more, and it must still fit an integer.
    const double shown = std::min(std::ceil(bytes / kMegabyte), 1e15);
    return std::to_string(static_cast<std::uint64_t>(shown));
}

}  // namespace

double trainingMemoryBytes(const Architecture& arch, const TrainingConfig& config) {
    const std::vector<int> sizes = arch.sizes();
    double parameters = 0;
    double largestLayerWeights = 0;
    double neurons = 0;
    for (std::size_t k = 0; k + 1 < sizes.size(); ++k) {
        const double weights = double(sizes[k]) * sizes[k + 1];
        parameters += weights + sizes[k + 1];
        largestLayerWeights = std::max(largestLayerWeights, weights);
        neurons += sizes[k + 1];
    }
    const double epochs = double(config.epochs);
    const double checkpoints = epochs + 1;
    const double parameterCopies = 2                          // weights and their mirror
                                   + 1                        // batch gradients
                                   + 1                        // velocities
                                   + checkpoints + 1          // epoch copies, snapshot copy
                                   + 1 + checkpoints;         // the exported file
    const double squaredGradients = 2 * largestLayerWeights;  // doubles
    // Two traces (trainer and request), each input, z, a, dz and dInput, plus doubles of scratch.
    const double traces = 2 * (2 * double(sizes.front()) + 3 * neurons) + 2 * 2 * neurons;
    return kBytesPerFloat * (parameters * parameterCopies + squaredGradients + traces);
}

void requireTrainingMemory(const Architecture& arch, const TrainingConfig& config) {
    const double need = trainingMemoryBytes(arch, config);
    if (need <= kTrainingMemoryLimitBytes) return;
    throw EngineError("Réseau trop grand pour la mémoire du moteur : environ " + megabytes(need) +
                      " Mo nécessaires (poids, gradients et une copie par epoch), " +
                      megabytes(kTrainingMemoryLimitBytes) + " Mo au plus");
}

}  // namespace quorvane
