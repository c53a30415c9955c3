#include "core/passes.h"

#include <algorithm>
#include <limits>

#include "core/portable_math.h"

namespace quorvane {

namespace {

std::vector<std::vector<float>> perLayer(const Network& network) {
    std::vector<std::vector<float>> arrays;
    arrays.reserve(network.layers.size());
    for (const Layer& layer : network.layers) arrays.emplace_back(layer.outSize, 0.0f);
    return arrays;
}

std::span<const float> layerInput(const Trace& trace, std::size_t k) {
    return k == 0 ? std::span<const float>(trace.input) : std::span<const float>(trace.a[k - 1]);
}

double sigmoid(double z) { return 1.0 / (1.0 + portableExp(-z)); }

}  // namespace

std::size_t PassScratch::listNonzero(std::span<const float> values) {
    if (values.size() > nonzero.size()) nonzero.assign(values.size(), 0);
    std::int32_t* out = nonzero.data();
    const float* v = values.data();
    const std::size_t length = values.size();
    std::size_t count = 0;
    std::size_t i = 0;
    // Whole blocks of zeros (MNIST margins, silent ReLU units) are passed over at once.
    constexpr std::size_t kBlock = 16;
    for (; i + kBlock <= length; i += kBlock) {
        bool any = false;
        for (std::size_t t = 0; t < kBlock; ++t) any |= v[i + t] != 0.0f;
        if (!any) continue;
        for (std::size_t t = 0; t < kBlock; ++t) {
            out[count] = static_cast<std::int32_t>(i + t);
            count += v[i + t] != 0.0f;
        }
    }
    for (; i < length; ++i) {
        out[count] = static_cast<std::int32_t>(i);
        count += v[i] != 0.0f;
    }
    return count;
}

Trace::Trace(const Network& network)
    : input(network.arch().inputSize, 0.0f), z(perLayer(network)), a(perLayer(network)) {}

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

void encodeImage(std::span<const std::uint8_t> pixels, double scale, std::span<float> input) {
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<float>(pixels[i] * scale);
    }
}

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
// Runs across neurons for one input at a time (input-major weights); each neuron keeps its
// own accumulator, so its order of additions is exactly the per-neuron loop's.
void forwardLayer(const Network& network, std::size_t k, Trace& trace, PassScratch& scratch) {
    const Layer& layer = network.layers[k];
    const std::size_t out = layer.outSize;
    std::span<const float> x = layerInput(trace, k);
    const std::size_t listed = scratch.listNonzero(x);
    if (scratch.sums.size() < out) scratch.sums.resize(out);

    double* sums = scratch.sums.data();
    const float* biases = layer.biases.data();
    const std::int32_t* indices = scratch.nonzero.data();
    const float* byInput = layer.weightsByInput.data();
    // Blocks of neurons whose accumulators stay in registers across all the listed inputs.
    constexpr std::size_t kBlock = 16;
    std::size_t j0 = 0;
    for (; j0 + kBlock <= out; j0 += kBlock) {
        double block[kBlock];
        for (std::size_t t = 0; t < kBlock; ++t) block[t] = biases[j0 + t];
        for (std::size_t n = 0; n < listed; ++n) {
            const std::size_t i = indices[n];
            const double xi = x[i];
            const float* column = byInput + i * out + j0;
            for (std::size_t t = 0; t < kBlock; ++t) block[t] += double(column[t]) * xi;
        }
        for (std::size_t t = 0; t < kBlock; ++t) sums[j0 + t] = block[t];
    }
    for (std::size_t j = j0; j < out; ++j) sums[j] = biases[j];
    if (j0 < out) {
        for (std::size_t n = 0; n < listed; ++n) {
            const std::size_t i = indices[n];
            const double xi = x[i];
            const float* column = byInput + i * out;
            for (std::size_t j = j0; j < out; ++j) sums[j] += double(column[j]) * xi;
        }
    }

    float* z = trace.z[k].data();
    for (std::size_t j = 0; j < out; ++j) z[j] = static_cast<float>(sums[j]);
    float* a = trace.a[k].data();
    if (k + 1 == network.layers.size()) {
        softmax(trace.z[k], trace.a[k]);
    } else if (network.arch().usesRelu()) {
        for (std::size_t j = 0; j < out; ++j) a[j] = z[j] > 0.0f ? z[j] : 0.0f;
    } else {
        for (std::size_t j = 0; j < out; ++j) a[j] = static_cast<float>(sigmoid(z[j]));
    }
}

std::span<const float> forward(const Network& network, Trace& trace, PassScratch& scratch) {
    for (std::size_t k = 0; k < network.layers.size(); ++k) forwardLayer(network, k, trace, scratch);
    return trace.a.back();
}

void outputDelta(const Network& network, const Trace& trace, int label, BackRecord& back) {
    const std::size_t last = network.layers.size() - 1;
    const std::vector<float>& p = trace.a[last];
    std::vector<float>& dz = back.dz[last];
    for (std::size_t j = 0; j < p.size(); ++j) {
        dz[j] = static_cast<float>(int(j) == label ? double(p[j]) - 1.0 : double(p[j]));
    }
}

namespace {

// dW(j, i) += δ[j] x[i] for the nonzero x[i] and the neurons with δ[j] != 0; db[j] += δ[j].
// Silent neurons are skipped without a branch: their δ is replaced by a zero whose product
// with x[i] is -0.0, and adding -0.0 leaves every value (-0.0 included) exactly as it was.
void accumulateGradients(const Layer& layer, std::span<const float> x, std::span<const float> delta,
                         std::vector<float>& dWByInput, std::vector<float>& db, PassScratch& scratch) {
    const std::size_t out = layer.outSize;
    for (std::size_t j = 0; j < out; ++j) db[j] = static_cast<float>(double(db[j]) + delta[j]);
    if (scratch.deltaForPositive.size() < out) {
        scratch.deltaForPositive.resize(out);
        scratch.deltaForNegative.resize(out);
    }
    double* forPositive = scratch.deltaForPositive.data();
    double* forNegative = scratch.deltaForNegative.data();
    for (std::size_t j = 0; j < out; ++j) {
        const bool silent = delta[j] == 0.0f;
        forPositive[j] = silent ? -0.0 : double(delta[j]);
        forNegative[j] = silent ? 0.0 : double(delta[j]);
    }
    const std::size_t listed = scratch.listNonzero(x);
    const std::int32_t* indices = scratch.nonzero.data();
    for (std::size_t n = 0; n < listed; ++n) {
        const std::size_t i = indices[n];
        const double xi = x[i];
        const double* __restrict d = xi > 0 ? forPositive : forNegative;
        float* __restrict column = dWByInput.data() + i * out;
        for (std::size_t j = 0; j < out; ++j) {
            column[j] = static_cast<float>(double(column[j]) + d[j] * xi);
        }
    }
}

// t[i] = Σ_j w(j, i) δ[j] over the neurons with δ[j] != 0, j increasing, stored after each add.
void propagateError(const Layer& layer, std::span<const float> delta, std::span<float> t) {
    const std::size_t in = layer.inSize;
    std::fill(t.begin(), t.end(), 0.0f);
    float* target = t.data();
    for (std::size_t j = 0; j < std::size_t(layer.outSize); ++j) {
        const double d = delta[j];
        if (d == 0) continue;
        const float* row = layer.weights.data() + j * in;
        for (std::size_t i = 0; i < in; ++i) {
            target[i] = static_cast<float>(double(target[i]) + double(row[i]) * d);
        }
    }
}

}  // namespace

void backwardLayer(const Network& network, std::size_t k, const Trace& trace, BackRecord& back, Gradients* grads,
                   PassScratch& scratch) {
    const Layer& layer = network.layers[k];
    std::span<const float> delta = back.dz[k];
    std::span<const float> x = layerInput(trace, k);
    if (grads) accumulateGradients(layer, x, delta, grads->dWByInput[k], grads->db[k], scratch);

    if (k == 0 && !back.dInput) return;
    std::span<float> t = k > 0 ? std::span<float>(back.dz[k - 1]) : std::span<float>(*back.dInput);
    propagateError(layer, delta, t);
    if (k == 0) return;  // dInput: the derivative with respect to the encoded input itself

    const std::vector<float>& zBelow = trace.z[k - 1];
    if (network.arch().usesRelu()) {
        // A pre-activation of exactly 0 counts as inactive.
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = zBelow[i] > 0.0f ? t[i] : 0.0f;
    } else {
        const std::vector<float>& aBelow = trace.a[k - 1];
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double a = aBelow[i];
            t[i] = static_cast<float>(double(t[i]) * (a * (1.0 - a)));
        }
    }
}

void backward(const Network& network, const Trace& trace, int label, BackRecord& back, Gradients* grads,
              PassScratch& scratch) {
    outputDelta(network, trace, label, back);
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
    return std::move(*back.dInput);
}

}  // namespace quorvane
