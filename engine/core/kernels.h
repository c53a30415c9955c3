#pragma once
// The loops whose cost grows with the network: a layer's weighted sums, the batch gradient's
// rank-1 update, the error passed to the layer below, and the momentum step. Each kernel has
// a fast form, which works on packs of doubles (double_lanes.h) several neurons at a time,
// and a plain form in `reference`, which states the same arithmetic one value at a time;
// kernels_test.cpp holds the two to the same bits.
//
// Values are stored as floats; every product and sum is taken in double and rounded when
// stored. Each sum is taken in the order its formula gives, so the result never depends on
// how many lanes compute it.

#include <cstddef>
#include <cstdint>

namespace quorvane::kernels {

struct MomentumRates {
    double batchSamples = 1;  // B
    double learningRate = 0;  // η
    double momentum = 0;      // μ
    double weightDecay = 0;   // λ
};

// z[j] = b[j] + Σ_n w[i_n·out + j]·x[i_n] for j < out, rounded once, the sum in list order.
// w: in × out, input-major; b, z: out; x: the layer's input; i_0 < i_1 < … the `listed`
// entries of `indices`, the nonzero inputs.
void weightedSums(const float* w, const float* b, std::size_t out, const float* x, const std::int32_t* indices,
                  std::size_t listed, float* z);

// dW[i·out + j] ← dW[i·out + j] + δ[j]·x[i] for each listed i and each j with δ[j] ≠ 0,
// rounded after each addition; the other entries keep their bits, −0.0 included, as long as
// x[i] is finite (an infinite or NaN input, from a diverged network, makes them NaN).
// dW: in × out, input-major; δ: out; x, indices as for weightedSums. forPositive and
// forNegative are out doubles of work space.
void accumulateOuterProduct(float* dW, std::size_t out, const float* delta, const float* x, const std::int32_t* indices,
                            std::size_t listed, double* forPositive, double* forNegative);

// t[i] = Σ_j w[j·in + i]·δ[j] for i < in, over the j with δ[j] ≠ 0 in increasing order,
// rounded after each addition (0 when every δ[j] is 0). w: out × in, row-major by neuron.
void propagateError(const float* w, std::size_t in, std::size_t out, const float* delta, float* t);

// For n < count, with w = weights[n] before the step:
//   g = G[n] / B;  v = μ·velocity[n] − η·(g + λ·w);  weights[n] = w + v;  velocity[n] = v
// The weight moves by v as computed in double; both stores round. Returns the largest |v|
// (0 for count 0; a NaN |v| never counts).
double momentumStep(float* weights, float* velocity, const float* gradientSums, std::size_t count,
                    const MomentumRates& rates);

// to[c·toStride + r] = from[r·columns + c] for r < rows, c < columns: a rows × columns matrix
// copied transposed into the first rows entries of each of columns rows toStride apart
// (toStride = rows for the whole transposed matrix, more for a strip of a larger one).
void copyTransposed(const float* from, std::size_t rows, std::size_t columns, float* to, std::size_t toStride);

namespace reference {

void weightedSums(const float* w, const float* b, std::size_t out, const float* x, const std::int32_t* indices,
                  std::size_t listed, float* z);
void accumulateOuterProduct(float* dW, std::size_t out, const float* delta, const float* x, const std::int32_t* indices,
                            std::size_t listed);
void propagateError(const float* w, std::size_t in, std::size_t out, const float* delta, float* t);
double momentumStep(float* weights, float* velocity, const float* gradientSums, std::size_t count,
                    const MomentumRates& rates);
void copyTransposed(const float* from, std::size_t rows, std::size_t columns, float* to, std::size_t toStride);

}  // namespace reference

}  // namespace quorvane::kernels
