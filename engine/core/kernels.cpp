#include "core/kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/double_lanes.h"

namespace quorvane::kernels {

namespace {

using lanes::Doubles;
using lanes::kWidth;

// Neurons [j0, j0 + Packs·kWidth) of weightedSums, their sums held in registers for the
// whole list.
template <std::size_t Packs>
void weightedSumsOfBlock(const float* w, const float* b, std::size_t out, const float* x, const std::int32_t* indices,
                         std::size_t listed, float* z, std::size_t j0) {
    Doubles sums[Packs];
    for (std::size_t p = 0; p < Packs; ++p) sums[p] = lanes::loadFloats(b + j0 + p * kWidth);
    for (std::size_t n = 0; n < listed; ++n) {
        const std::size_t i = static_cast<std::size_t>(indices[n]);
        const Doubles xi = lanes::splat(x[i]);
        const float* column = w + i * out + j0;
        for (std::size_t p = 0; p < Packs; ++p) {
            sums[p] = lanes::addExactProduct(sums[p], lanes::loadFloats(column + p * kWidth), xi);
        }
    }
    for (std::size_t p = 0; p < Packs; ++p) lanes::storeFloats(z + j0 + p * kWidth, sums[p]);
}

// column[p·kWidth + t] + d[p][t]·xi for the Packs packs of one input's column, stored.
template <std::size_t Packs>
void addScaledErrors(float* column, const Doubles (&d)[Packs], Doubles xi) {
    for (std::size_t p = 0; p < Packs; ++p) {
        lanes::storeFloats(column + p * kWidth,
                           lanes::addExactProduct(lanes::loadFloats(column + p * kWidth), d[p], xi));
    }
}

// Neurons [j0, j0 + Packs·kWidth) of accumulateOuterProduct: their errors in the form positive
// inputs take stay in registers for the whole list; the rare other inputs read theirs.
template <std::size_t Packs>
void accumulateOuterProductOfBlock(float* dW, std::size_t out, const double* forPositive, const double* forNegative,
                                   const float* x, const std::int32_t* indices, std::size_t listed, std::size_t j0) {
    Doubles positive[Packs];
    for (std::size_t p = 0; p < Packs; ++p) positive[p] = lanes::load(forPositive + j0 + p * kWidth);
    for (std::size_t n = 0; n < listed; ++n) {
        const std::size_t i = static_cast<std::size_t>(indices[n]);
        const double xi = x[i];
        float* column = dW + i * out + j0;
        if (xi > 0) {
            addScaledErrors<Packs>(column, positive, lanes::splat(xi));
        } else {
            Doubles negative[Packs];
            for (std::size_t p = 0; p < Packs; ++p) negative[p] = lanes::load(forNegative + j0 + p * kWidth);
            addScaledErrors<Packs>(column, negative, lanes::splat(xi));
        }
    }
}

double weightedSumOfNeuron(const float* w, const float* b, std::size_t out, const float* x, const std::int32_t* indices,
                           std::size_t listed, std::size_t j) {
    double sum = b[j];
    for (std::size_t n = 0; n < listed; ++n) {
        const std::size_t i = static_cast<std::size_t>(indices[n]);
        sum += double(w[i * out + j]) * double(x[i]);
    }
    return sum;
}

// Division by a power of two and multiplication by its reciprocal are the same correctly
// rounded operation on the same real number, and the multiplication is much cheaper.
bool isPowerOfTwo(double value) {
    return value >= 1 && value <= 0x1p62 && value == std::floor(value) &&
           std::has_single_bit(static_cast<std::uint64_t>(value));
}

// largest < |v| is false for a NaN |v|, which therefore never replaces a number.
double keepLarger(double largest, double value) { return largest < value ? value : largest; }

// One weight's momentum step; returns v.
double stepOneWeight(float& weight, float& velocity, float gradientSum, const MomentumRates& rates) {
    const double g = gradientSum / rates.batchSamples;
    const double w = weight;
    const double v = rates.momentum * velocity - rates.learningRate * (g + rates.weightDecay * w);
    weight = static_cast<float>(w + v);
    velocity = static_cast<float>(v);
    return v;
}

// The momentum step over the first count − count % kWidth weights, a pack at a time; returns
// that count and leaves their largest |v| in largestStep. ByReciprocal: B is a power of two.
template <bool ByReciprocal>
std::size_t momentumStepOfPacks(float* weights, float* velocity, const float* gradientSums, std::size_t count,
                                const MomentumRates& rates, double& largestStep) {
    const Doubles reciprocal = lanes::splat(1.0 / rates.batchSamples);
    const Doubles samples = lanes::splat(rates.batchSamples);
    const Doubles eta = lanes::splat(rates.learningRate);
    const Doubles mu = lanes::splat(rates.momentum);
    const Doubles lambda = lanes::splat(rates.weightDecay);
    Doubles largest = lanes::splat(0.0);
    std::size_t n = 0;
    for (; n + kWidth <= count; n += kWidth) {
        const Doubles sums = lanes::loadFloats(gradientSums + n);
        const Doubles g = ByReciprocal ? lanes::mul(sums, reciprocal) : lanes::div(sums, samples);
        const Doubles w = lanes::loadFloats(weights + n);
        const Doubles decayed = lanes::mul(eta, lanes::add(g, lanes::mul(lambda, w)));
        const Doubles v = lanes::sub(lanes::mul(mu, lanes::loadFloats(velocity + n)), decayed);
        lanes::storeFloats(weights + n, lanes::add(w, v));
        lanes::storeFloats(velocity + n, v);
        largest = lanes::keepLarger(largest, lanes::abs(v));
    }
    largestStep = 0;
    for (std::size_t k = 0; k < kWidth; ++k) largestStep = keepLarger(largestStep, lanes::lane(largest, k));
    return n;
}

// A 4 × 4 block: to[c·toStride + r] = from[r·fromStride + c] for r, c < 4.
void copyTransposed4x4(const float* from, std::size_t fromStride, float* to, std::size_t toStride) {
#if defined(__wasm_simd128__)
    const v128_t r0 = wasm_v128_load(from), r1 = wasm_v128_load(from + fromStride);
    const v128_t r2 = wasm_v128_load(from + 2 * fromStride), r3 = wasm_v128_load(from + 3 * fromStride);
    const v128_t t0 = wasm_i32x4_shuffle(r0, r1, 0, 4, 1, 5), t1 = wasm_i32x4_shuffle(r0, r1, 2, 6, 3, 7);
    const v128_t t2 = wasm_i32x4_shuffle(r2, r3, 0, 4, 1, 5), t3 = wasm_i32x4_shuffle(r2, r3, 2, 6, 3, 7);
    wasm_v128_store(to, wasm_i64x2_shuffle(t0, t2, 0, 2));
    wasm_v128_store(to + toStride, wasm_i64x2_shuffle(t0, t2, 1, 3));
    wasm_v128_store(to + 2 * toStride, wasm_i64x2_shuffle(t1, t3, 0, 2));
    wasm_v128_store(to + 3 * toStride, wasm_i64x2_shuffle(t1, t3, 1, 3));
#elif defined(__SSE2__)
    __m128 r0 = _mm_loadu_ps(from), r1 = _mm_loadu_ps(from + fromStride);
    __m128 r2 = _mm_loadu_ps(from + 2 * fromStride), r3 = _mm_loadu_ps(from + 3 * fromStride);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(to, r0);
    _mm_storeu_ps(to + toStride, r1);
    _mm_storeu_ps(to + 2 * toStride, r2);
    _mm_storeu_ps(to + 3 * toStride, r3);
#else
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) to[c * toStride + r] = from[r * fromStride + c];
    }
#endif
}

// t[i] ← t[i] + row[i]·d for i < in, rounded after each addition.
void addScaledRow(const float* row, std::size_t in, double d, float* t) {
    const Doubles dLanes = lanes::splat(d);
    std::size_t i = 0;
    for (; i + kWidth <= in; i += kWidth) {
        const Doubles sum = lanes::addExactProduct(lanes::loadFloats(t + i), lanes::loadFloats(row + i), dLanes);
        lanes::storeFloats(t + i, sum);
    }
    for (; i < in; ++i) t[i] = static_cast<float>(double(t[i]) + double(row[i]) * d);
}

}  // namespace

void weightedSums(const float* w, const float* b, std::size_t out, const float* x, const std::int32_t* indices,
                  std::size_t listed, float* z) {
    constexpr std::size_t kPacks = lanes::kRegisterPacks;
    std::size_t j = 0;
    for (; j + kPacks * kWidth <= out; j += kPacks * kWidth) {
        weightedSumsOfBlock<kPacks>(w, b, out, x, indices, listed, z, j);
    }
    for (; j + kWidth <= out; j += kWidth) weightedSumsOfBlock<1>(w, b, out, x, indices, listed, z, j);
    for (; j < out; ++j) z[j] = static_cast<float>(weightedSumOfNeuron(w, b, out, x, indices, listed, j));
}

// A silent neuron's δ becomes a zero signed so that its product with x[i] is −0.0, and adding
// −0.0 leaves every value (−0.0 included) as it was: silent neurons need no branch.
void accumulateOuterProduct(float* dW, std::size_t out, const float* delta, const float* x, const std::int32_t* indices,
                            std::size_t listed, double* forPositive, double* forNegative) {
    for (std::size_t j = 0; j < out; ++j) {
        const bool silent = delta[j] == 0.0f;
        forPositive[j] = silent ? -0.0 : double(delta[j]);
        forNegative[j] = silent ? 0.0 : double(delta[j]);
    }
    constexpr std::size_t kPacks = lanes::kRegisterPacks;
    std::size_t j = 0;
    for (; j + kPacks * kWidth <= out; j += kPacks * kWidth) {
        accumulateOuterProductOfBlock<kPacks>(dW, out, forPositive, forNegative, x, indices, listed, j);
    }
    for (; j + kWidth <= out; j += kWidth) {
        accumulateOuterProductOfBlock<1>(dW, out, forPositive, forNegative, x, indices, listed, j);
    }
    if (j == out) return;
    for (std::size_t n = 0; n < listed; ++n) {
        const std::size_t i = static_cast<std::size_t>(indices[n]);
        const double xi = x[i];
        const double* d = xi > 0 ? forPositive : forNegative;
        float* column = dW + i * out;
        for (std::size_t tail = j; tail < out; ++tail) {
            column[tail] = static_cast<float>(double(column[tail]) + d[tail] * xi);
        }
    }
}

// The neurons with δ[j] ≠ 0 are listed first, a block at a time and without a branch: below a
// ReLU layer about half of them are silent, in no order a branch predictor could learn.
void propagateError(const float* w, std::size_t in, std::size_t out, const float* delta, float* t) {
    for (std::size_t i = 0; i < in; ++i) t[i] = 0.0f;
    constexpr std::size_t kBlock = 64;
    std::size_t speaking[kBlock];
    for (std::size_t first = 0; first < out; first += kBlock) {
        const std::size_t end = std::min(out, first + kBlock);
        std::size_t listed = 0;
        for (std::size_t j = first; j < end; ++j) {
            speaking[listed] = j;
            listed += !(delta[j] == 0.0f);
        }
        for (std::size_t n = 0; n < listed; ++n) addScaledRow(w + speaking[n] * in, in, delta[speaking[n]], t);
    }
}

double momentumStep(float* weights, float* velocity, const float* gradientSums, std::size_t count,
                    const MomentumRates& rates) {
    // The choice is made once, outside the loop: left inside, the WebAssembly build tests it
    // for every pack.
    double result = 0;
    const std::size_t packed = isPowerOfTwo(rates.batchSamples)
                                   ? momentumStepOfPacks<true>(weights, velocity, gradientSums, count, rates, result)
                                   : momentumStepOfPacks<false>(weights, velocity, gradientSums, count, rates, result);
    for (std::size_t n = packed; n < count; ++n) {
        result = keepLarger(result, std::abs(stepOneWeight(weights[n], velocity[n], gradientSums[n], rates)));
    }
    return result;
}

// 4 × 4 blocks, so that both sides are read and written four floats at a time.
void copyTransposed(const float* from, std::size_t rows, std::size_t columns, float* to, std::size_t toStride) {
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        std::size_t c = 0;
        for (; c + 4 <= columns; c += 4) {
            copyTransposed4x4(from + r * columns + c, columns, to + c * toStride + r, toStride);
        }
        for (; c < columns; ++c) {
            for (std::size_t t = 0; t < 4; ++t) to[c * toStride + r + t] = from[(r + t) * columns + c];
        }
    }
    for (; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) to[c * toStride + r] = from[r * columns + c];
    }
}

namespace reference {

void weightedSums(const float* w, const float* b, std::size_t out, const float* x, const std::int32_t* indices,
                  std::size_t listed, float* z) {
    for (std::size_t j = 0; j < out; ++j) {
        z[j] = static_cast<float>(weightedSumOfNeuron(w, b, out, x, indices, listed, j));
    }
}

void accumulateOuterProduct(float* dW, std::size_t out, const float* delta, const float* x, const std::int32_t* indices,
                            std::size_t listed) {
    for (std::size_t j = 0; j < out; ++j) {
        if (delta[j] == 0.0f) continue;
        for (std::size_t n = 0; n < listed; ++n) {
            const std::size_t i = static_cast<std::size_t>(indices[n]);
            float& entry = dW[i * out + j];
            entry = static_cast<float>(double(entry) + double(delta[j]) * double(x[i]));
        }
    }
}

void propagateError(const float* w, std::size_t in, std::size_t out, const float* delta, float* t) {
    for (std::size_t i = 0; i < in; ++i) {
        t[i] = 0.0f;
        for (std::size_t j = 0; j < out; ++j) {
            if (delta[j] == 0.0f) continue;
            t[i] = static_cast<float>(double(t[i]) + double(w[j * in + i]) * double(delta[j]));
        }
    }
}

double momentumStep(float* weights, float* velocity, const float* gradientSums, std::size_t count,
                    const MomentumRates& rates) {
    double largest = 0;
    for (std::size_t n = 0; n < count; ++n) {
        largest = keepLarger(largest, std::abs(stepOneWeight(weights[n], velocity[n], gradientSums[n], rates)));
    }
    return largest;
}

void copyTransposed(const float* from, std::size_t rows, std::size_t columns, float* to, std::size_t toStride) {
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) to[c * toStride + r] = from[r * columns + c];
    }
}

}  // namespace reference

}  // namespace quorvane::kernels
