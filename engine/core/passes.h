#pragma once
// Per-sample numerical kernels: forward and backward passes one layer at a time, softmax,
// prediction, loss, output error and saliency. Values are stored as 32-bit floats; every
// sum and product is done in double and rounded when stored. Inputs that are exactly 0
// are skipped (MNIST background, inactive ReLU units), always in increasing index order,
// so the summation order of each neuron never depends on how the loop is vectorised.
// Nothing here allocates once the records exist, except saliency(), which returns a new array.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/network.h"

namespace quorvane {

// Writes the indices of the entries of `values` that are not exactly 0 (−0.0 counts as 0, a
// NaN does not) into `indices`, increasing; returns their number. `indices` must hold
// values.size() entries.
std::size_t listNonzero(std::span<const float> values, std::int32_t* indices);

// Work space of the gradient accumulation (kernels::accumulateOuterProduct), shared by the
// passes of one owner (trainer, request); it grows at most once per wider layer.
struct PassScratch {
    std::vector<double> deltaForPositive;
    std::vector<double> deltaForNegative;
};

// The nonzero entries of one layer's input, as forwardLayer listed them.
struct NonzeroInputs {
    std::vector<std::int32_t> indices;  // inSize entries, the first `count` in use
    std::size_t count = 0;
};

struct Trace {
    explicit Trace(const Network& network);
    std::vector<float> input;           // inputSize: the encoded image
    std::vector<std::vector<float>> z;  // per layer, outSize: pre-activations
    std::vector<std::vector<float>> a;  // per layer, outSize: activations; last = probabilities
    // Per layer: the nonzero entries of its input when forwardLayer ran, which the gradient
    // accumulation of the same sample visits again.
    std::vector<NonzeroInputs> nonzeroInputs;
    // Set when the encoding listed the input's nonzero entries already; the first layer's
    // forward pass then uses that list and clears the flag.
    bool inputListed = false;
};

struct BackRecord {
    BackRecord(const Network& network, bool withInputGradient);
    std::vector<std::vector<float>> dz;        // per layer, outSize: dLoss/dz
    std::optional<std::vector<float>> dInput;  // inputSize: dLoss/dinput, when asked for
};

// Summed gradients of a batch (and, with the same shape, the trainer's velocities).
// Weight gradients are kept input-major (w(j, i) at i*outSize + j) so that one input's
// contributions to all neurons are contiguous; weightGradient() reads them by neuron.
struct Gradients {
    explicit Gradients(const Network& network);
    std::vector<std::vector<float>> dWByInput;  // per layer, inSize × outSize, input-major
    std::vector<std::vector<float>> db;         // per layer, outSize
    std::vector<int> outSizes;

    float weightGradient(std::size_t layer, std::size_t neuron, std::size_t input) const {
        return dWByInput[layer][input * static_cast<std::size_t>(outSizes[layer]) + neuron];
    }
    void zero();
};

// The encoded value of each of the 256 pixel values, pixel × scale rounded to float: an image is
// encoded by looking its pixels up, with the same bits as multiplying each one.
struct PixelValues {
    explicit PixelValues(double scale);
    std::array<float, 256> of;
};

// image bytes × scale into `input` (784 values).
void encodeImage(std::span<const std::uint8_t> pixels, const PixelValues& values, std::span<float> input);
// The same into trace.input, listing its nonzero entries for the first layer on the way: the
// forward pass that follows does not scan the 784 values again. Code that writes trace.input
// itself must not leave such a listing unused.
void encodeImage(std::span<const std::uint8_t> pixels, const PixelValues& values, Trace& trace);

// z[k] = W x + b over the nonzero entries of x, a[k] = activation (softmax on the last layer).
void forwardLayer(const Network& network, std::size_t k, Trace& trace);
// All layers in order; returns the probabilities (a of the last layer).
std::span<const float> forward(const Network& network, Trace& trace);

// a_j = exp(z_j - max z) / sum; the sum is taken over the unrounded exponentials.
void softmax(std::span<const float> z, std::span<float> a);
// Index of the largest value; ties go to the lowest index.
int prediction(std::span<const float> probabilities);
// -ln(max(p[label], 1e-12)); at most 27.631021115928547.
double sampleLoss(std::span<const float> probabilities, int label);

// dz[last][j] = p_j - [j == label]
void outputDelta(const Network& network, const Trace& trace, int label, BackRecord& back);
// Accumulates layer k's gradients into `grads` (when given), then writes the error of the
// layer below (or dInput for k = 0 when the record has it). The trace's forward pass must
// have run for the same input.
void backwardLayer(const Network& network, std::size_t k, const Trace& trace, BackRecord& back, Gradients* grads,
                   PassScratch& scratch);
// outputDelta, then backwardLayer from the last layer down to 0.
void backward(const Network& network, const Trace& trace, int label, BackRecord& back, Gradients* grads,
              PassScratch& scratch);
// d p[c] / d input, for a trace whose forward pass has run.
std::vector<float> saliency(const Network& network, const Trace& trace, int predictedClass, PassScratch& scratch);

}  // namespace quorvane
