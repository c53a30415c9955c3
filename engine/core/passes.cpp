/*
 * Runs a fully connected classifier forward and backward for one sample at a time. Encoding fills
 * the trace's input; the forward pass then fills pre-activations, activations and the lists of
 * nonzero inputs, layer by layer. The backward pass reads those same arrays and lists, so it must
 * follow a forward pass of the same sample, and it carries the error down through a back record.
 * Gradients add up across calls until they are zeroed. Saliency reuses the backward steps with a
 * different starting error and no gradient store.
 */
#include "core/passes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/kernels.h"
#include "core/portable_math.h"

namespace quorvane {

namespace {

// One zeroed array of outSize entries per layer, the shape shared by z, a, dz and db.
std::vector<std::vector<float>> perLayer(const Network& network) {
    std::vector<std::vector<float>> arrays;
    arrays.reserve(network.layers.size());
    for (const Layer& layer : network.layers) arrays.emplace_back(layer.outSize, 0.0f);
    return arrays;
}

// A view into the trace, not a copy: for k > 0 it shows whatever layer k - 1 last wrote, so that
// layer must have run first.
std::span<const float> layerInput(const Trace& trace, std::size_t k) {
    return k == 0 ? std::span<const float>(trace.input) : std::span<const float>(trace.a[k - 1]);
}

double sigmoid(double z) { return 1.0 / (1.0 + portableExp(-z)); }

}  // namespace

std::size_t listNonzero(std::span<const float> values, std::int32_t* indices) {
    const std::size_t length = values.size();
    std::size_t count = 0;
    std::size_t i = 0;
    // Blocks of 16: a block of zeros (MNIST margins, silent ReLU units) costs one test; in the
    // others every index is written and kept only when its entry is nonzero, without a branch.
    // The tests read the bits: magnitude bits all 0 means ±0.0.
    constexpr std::size_t kBlock = 16;
    for (; i + kBlock <= length; i += kBlock) {
        std::uint32_t bits[kBlock];
        std::memcpy(bits, values.data() + i, sizeof bits);
        std::uint32_t any = 0;
        // The shift drops the sign bit, so -0.0 (0x80000000) becomes 0 like +0.0, while a NaN
        // keeps bits set and counts as nonzero.
        for (std::size_t t = 0; t < kBlock; ++t) any |= bits[t] << 1;
        if (any == 0) continue;
        for (std::size_t t = 0; t < kBlock; ++t) {
            // The write comes before the decision: a zero entry's index is overwritten by the next
            // one. For entries 0, 5, 0, 7 the slots end as 1, 3 with count 2. As count never
            // exceeds i + t, the write stays within values.size() entries.
            indices[count] = static_cast<std::int32_t>(i + t);
            count += (bits[t] << 1) != 0;
        }
    }
    for (; i < length; ++i) {
        indices[count] = static_cast<std::int32_t>(i);
        count += values[i] != 0.0f;
    }
    return count;
}

Trace::Trace(const Network& network)
    : input(network.arch().inputSize, 0.0f), z(perLayer(network)), a(perLayer(network)) {
    // Each list gets room for the layer's full input, the worst case in which no entry is zero, so
    // listing needs no growth later.
    for (const Layer& layer : network.layers) nonzeroInputs.push_back({std::vector<std::int32_t>(layer.inSize), 0});
}

BackRecord::BackRecord(const Network& network, bool withInputGradient) : dz(perLayer(network)) {
    if (withInputGradient) dInput.emplace(network.arch().inputSize, 0.0f);
}

Gradients::Gradients(const Network& network) : db(perLayer(network)) {
    for (const Layer& layer : network.layers) {
        dWByInput.emplace_back(layer.weights.size(), 0.0f);
        outSizes.push_back(layer.outSize);
    }
}

void Gradients::zero() {
    for (auto& values : dWByInput) std::fill(values.begin(), values.end(), 0.0f);
    for (auto& values : db) std::fill(values.begin(), values.end(), 0.0f);
}

PixelValues::PixelValues(double scale) {
    // The product is formed in double and rounded once, when stored.
    for (std::size_t pixel = 0; pixel < of.size(); ++pixel) of[pixel] = static_cast<float>(pixel * scale);
}

namespace {

bool isZero(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits << 1) == 0;
}

// Background pixels all encode to one value, so only 8-pixel runs holding ink are looked up.
// With List, the indices of the nonzero encoded values are written too, as listNonzero would
// write them, and their number returned.
template <bool List>
std::size_t encodeRuns(std::span<const std::uint8_t> pixels, const PixelValues& values, std::span<float> input,
                       std::int32_t* indices) {
    const float background = values.of[0];
    // Entry 0 is 0 × scale, which is nonzero only when the scale is not finite (the product is
    // then NaN). Background indices must be listed in that case, so the shortcut for empty runs is
    // turned off.
    const bool backgroundListed = List && !isZero(background);
    // The loops are bounded by the input's length; `pixels` must hold at least as many bytes.
    const std::size_t length = input.size();
    std::size_t count = 0;
    auto lookUp = [&](std::size_t i) {
        const float value = values.of[pixels[i]];
        input[i] = value;
        if constexpr (List) {
            indices[count] = static_cast<std::int32_t>(i);
            count += !isZero(value);
        }
    };
    constexpr std::size_t kRun = 8;
    std::size_t i = 0;
    for (; i + kRun <= length; i += kRun) {
        std::uint64_t run;
        std::memcpy(&run, pixels.data() + i, kRun);
        // Eight zero bytes read as 0 in either byte order, so the test does not depend on the
        // platform.
        if (run == 0 && !backgroundListed) {
            for (std::size_t t = 0; t < kRun; ++t) input[i + t] = background;
            continue;
        }
        for (std::size_t t = 0; t < kRun; ++t) lookUp(i + t);
    }
    for (; i < length; ++i) lookUp(i);
    return count;
}

}  // namespace

void encodeImage(std::span<const std::uint8_t> pixels, const PixelValues& values, std::span<float> input) {
    encodeRuns<false>(pixels, values, input, nullptr);
}

void encodeImage(std::span<const std::uint8_t> pixels, const PixelValues& values, Trace& trace) {
    // The listing belongs to layer 0, whose forward pass consumes the flag set below.
    NonzeroInputs& nonzero = trace.nonzeroInputs[0];
    nonzero.count = encodeRuns<true>(pixels, values, trace.input, nonzero.indices.data());
    trace.inputListed = true;
}

// Subtracting the maximum makes the largest exponent 0, so no exponential overflows. For z =
// {1000, 999} the terms are 1 and 0.368, their sum 1.368, and the results 0.731 and 0.269. A NaN
// in z is passed over by the maximum but reaches the sum, which turns the whole output into NaN.
void softmax(std::span<const float> z, std::span<float> a) {
    double m = -std::numeric_limits<double>::infinity();
    for (float value : z) {
        if (value > m) m = value;
    }
    double sum = 0;
    for (std::size_t j = 0; j < z.size(); ++j) {
        double e = portableExp(double(z[j]) - m);
        a[j] = static_cast<float>(e);
        sum += e;
    }
    for (float& value : a) value = static_cast<float>(value / sum);
}

// The strict comparison keeps the earlier index on a tie. Comparisons with NaN are false, so an
// all-NaN row gives 0, as does an empty one.
int prediction(std::span<const float> probabilities) {
    int best = 0;
    for (std::size_t j = 1; j < probabilities.size(); ++j) {
        if (probabilities[j] > probabilities[best]) best = static_cast<int>(j);
    }
    return best;
}

double sampleLoss(std::span<const float> probabilities, int label) {
    // std::max keeps a NaN probability (diverged network) as NaN rather than hiding it.
    return -portableLog(std::max(double(probabilities[label]), 1e-12));
}

// z[k][j] = b[j] + Σ_i w(j, i) x[i] over the nonzero x[i], i increasing, in double.
void forwardLayer(const Network& network, std::size_t k, Trace& trace) {
    const Layer& layer = network.layers[k];
    const std::size_t out = layer.outSize;
    std::span<const float> x = layerInput(trace, k);
    NonzeroInputs& nonzero = trace.nonzeroInputs[k];
    // A listing made by the encoding serves one forward pass. Clearing the flag makes the next
    // pass scan the input again, so that a list from an earlier image is not applied to new
    // values.
    if (k == 0 && trace.inputListed) {
        trace.inputListed = false;
    } else {
        // The list stays in the trace after this call, because accumulateGradients walks the same
        // entries.
        nonzero.count = listNonzero(x, nonzero.indices.data());
    }
    float* z = trace.z[k].data();
    kernels::weightedSums(layer.weightsByInput.data(), layer.biases.data(), out, x.data(), nonzero.indices.data(),
                          nonzero.count, z);

    float* a = trace.a[k].data();
    if (k + 1 == network.layers.size()) {
        // The last layer's outputs depend on one another through the sum, hence a call on the
        // whole row instead of a loop per unit.
        softmax(trace.z[k], trace.a[k]);
    } else if (network.arch().usesRelu()) {
        // An inactive unit stores exactly 0, which lets the next layer's listing skip it.
        for (std::size_t j = 0; j < out; ++j) a[j] = z[j] > 0.0f ? z[j] : 0.0f;
    } else {
        for (std::size_t j = 0; j < out; ++j) a[j] = static_cast<float>(sigmoid(z[j]));
    }
}

std::span<const float> forward(const Network& network, Trace& trace) {
    // The order matters: each layer above the first reads the activations just written below it.
    // The returned view is overwritten by the next pass on this trace.
    for (std::size_t k = 0; k < network.layers.size(); ++k) forwardLayer(network, k, trace);
    return trace.a.back();
}

void outputDelta(const Network& network, const Trace& trace, int label, BackRecord& back) {
    const std::size_t last = network.layers.size() - 1;
    const std::vector<float>& p = trace.a[last];
    std::vector<float>& dz = back.dz[last];
    for (std::size_t j = 0; j < p.size(); ++j) {
        // Softmax followed by the logarithmic loss leaves just p minus the one-hot label. With p =
        // {0.7, 0.2, 0.1} and label 1 the errors are 0.7, -0.8 and 0.1.
        dz[j] = static_cast<float>(int(j) == label ? double(p[j]) - 1.0 : double(p[j]));
    }
}

namespace {

// dW(j, i) += δ[j] x[i] for the nonzero x[i] and the neurons with δ[j] != 0; db[j] += δ[j].
void accumulateGradients(const Layer& layer, std::span<const float> x, const NonzeroInputs& nonzero,
                         std::span<const float> delta, std::vector<float>& dWByInput, std::vector<float>& db,
                         PassScratch& scratch) {
    const std::size_t out = layer.outSize;
    for (std::size_t j = 0; j < out; ++j) db[j] = static_cast<float>(double(db[j]) + delta[j]);
    // Both buffers are resized together, so testing one is enough. They never shrink, and a
    // narrower layer uses the front part.
    if (scratch.deltaForPositive.size() < out) {
        scratch.deltaForPositive.resize(out);
        scratch.deltaForNegative.resize(out);
    }
    kernels::accumulateOuterProduct(dWByInput.data(), out, delta.data(), x.data(), nonzero.indices.data(),
                                    nonzero.count, scratch.deltaForPositive.data(), scratch.deltaForNegative.data());
}

}  // namespace

void backwardLayer(const Network& network, std::size_t k, const Trace& trace, BackRecord& back, Gradients* grads,
                   PassScratch& scratch) {
    const Layer& layer = network.layers[k];
    std::span<const float> delta = back.dz[k];
    std::span<const float> x = layerInput(trace, k);
    // A null `grads` propagates the error without accumulating anything, which is how saliency
    // calls this.
    if (grads) {
        accumulateGradients(layer, x, trace.nonzeroInputs[k], delta, grads->dWByInput[k], grads->db[k], scratch);
    }

    // Below the first layer there is nothing to train, so the propagation is skipped unless the
    // input gradient was asked for.
    if (k == 0 && !back.dInput) return;
    std::span<float> t = k > 0 ? std::span<float>(back.dz[k - 1]) : std::span<float>(*back.dInput);
    // At this point t is the error with respect to the activations below; the loops that follow
    // multiply it by the activation's derivative to make it the error with respect to z.
    kernels::propagateError(layer.weights.data(), layer.inSize, layer.outSize, delta.data(), t.data());
    if (k == 0) return;  // dInput: the derivative with respect to the encoded input itself

    const std::vector<float>& zBelow = trace.z[k - 1];
    if (network.arch().usesRelu()) {
        // A pre-activation of exactly 0 counts as inactive. The error is read whatever the
        // unit's state: the choice is then a select, which the compiler vectorises, instead of
        // a branch around the read that goes either way at random.
        for (std::size_t i = 0; i < t.size(); ++i) {
            const float error = t[i];
            t[i] = zBelow[i] > 0.0f ? error : 0.0f;
        }
    } else {
        const std::vector<float>& aBelow = trace.a[k - 1];
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double a = aBelow[i];
            // The sigmoid's derivative comes from its stored output: a = 0.5 gives 0.25, and a
            // saturated a = 1 gives 0, which stops the error there.
            t[i] = static_cast<float>(double(t[i]) * (a * (1.0 - a)));
        }
    }
}

void backward(const Network& network, const Trace& trace, int label, BackRecord& back, Gradients* grads,
              PassScratch& scratch) {
    outputDelta(network, trace, label, back);
    // The index is unsigned, so the test happens before the decrement: the body sees last down to
    // 0 and k never wraps inside it.
    for (std::size_t k = network.layers.size(); k-- > 0;) {
        backwardLayer(network, k, trace, back, grads, scratch);
    }
}

std::vector<float> saliency(const Network& network, const Trace& trace, int predictedClass, PassScratch& scratch) {
    BackRecord back(network, true);
    const std::size_t last = network.layers.size() - 1;
    const std::vector<float>& p = trace.a[last];
    const double pc = p[predictedClass];
    for (std::size_t j = 0; j < p.size(); ++j) {
        // Row c of the softmax Jacobian: d p[c] / d z[j].
        back.dz[last][j] = static_cast<float>(pc * ((int(j) == predictedClass ? 1.0 : 0.0) - p[j]));
    }
    for (std::size_t k = network.layers.size(); k-- > 0;) {
        backwardLayer(network, k, trace, back, nullptr, scratch);
    }
    // The record was built with an input gradient, so the optional holds a value; the record is
    // local and its array can be moved out.
    return std::move(*back.dInput);
}

}  // namespace quorvane
