#pragma once
// A pack of doubles as wide as the target's vector registers, with only what the kernels
// need: floats widened on load and rounded on store, plain arithmetic, and one fused
// operation reserved for products that are exact in double. One definition per target:
// WebAssembly SIMD128 (4 lanes in two registers), x86 with AVX-512 (8), AVX (4), SSE2 (2),
// and one lane anywhere else. kRegisterPacks is how many packs a kernel may keep in registers
// (half the target's vector registers). Every operation rounds exactly as the scalar double operation it stands
// for, so a kernel gives the same bits whatever the width.

#include <cmath>
#include <cstddef>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__AVX512F__) || defined(__AVX__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quorvane::lanes {

#if defined(__wasm_simd128__)

// Two f64x2 registers: four floats are converted with one load or store, and the rounding to
// float stays a vector instruction (clang 14 splits it into scalar ones when the result is
// only half stored).
inline constexpr std::size_t kWidth = 4;
inline constexpr std::size_t kRegisterPacks = 4;
struct Doubles {
    v128_t low, high;
};

inline Doubles splat(double value) { return {wasm_f64x2_splat(value), wasm_f64x2_splat(value)}; }
inline Doubles load(const double* from) { return {wasm_v128_load(from), wasm_v128_load(from + 2)}; }
inline void store(double* to, Doubles values) {
    wasm_v128_store(to, values.low);
    wasm_v128_store(to + 2, values.high);
}
inline Doubles loadFloats(const float* from) {
    const v128_t floats = wasm_v128_load(from);
    return {wasm_f64x2_promote_low_f32x4(floats),
            wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(floats, floats, 1, 1))};
}
inline void storeFloats(float* to, Doubles values) {
    const v128_t low = wasm_f32x4_demote_f64x2_zero(values.low);
    const v128_t high = wasm_f32x4_demote_f64x2_zero(values.high);
    wasm_v128_store(to, wasm_i64x2_shuffle(low, high, 0, 2));
}
inline Doubles add(Doubles a, Doubles b) { return {wasm_f64x2_add(a.low, b.low), wasm_f64x2_add(a.high, b.high)}; }
inline Doubles sub(Doubles a, Doubles b) { return {wasm_f64x2_sub(a.low, b.low), wasm_f64x2_sub(a.high, b.high)}; }
inline Doubles mul(Doubles a, Doubles b) { return {wasm_f64x2_mul(a.low, b.low), wasm_f64x2_mul(a.high, b.high)}; }
inline Doubles div(Doubles a, Doubles b) { return {wasm_f64x2_div(a.low, b.low), wasm_f64x2_div(a.high, b.high)}; }
inline Doubles abs(Doubles a) { return {wasm_f64x2_abs(a.low), wasm_f64x2_abs(a.high)}; }
// pmax(a, b) is a < b ? b : a, lane by lane: a NaN value never replaces a number.
inline Doubles keepLarger(Doubles largest, Doubles value) {
    return {wasm_f64x2_pmax(largest.low, value.low), wasm_f64x2_pmax(largest.high, value.high)};
}
inline double lane(Doubles values, std::size_t k) {
    const v128_t half = k < 2 ? values.low : values.high;
    return k % 2 == 0 ? wasm_f64x2_extract_lane(half, 0) : wasm_f64x2_extract_lane(half, 1);
}

#elif defined(__AVX512F__)

inline constexpr std::size_t kWidth = 8;
inline constexpr std::size_t kRegisterPacks = 8;
using Doubles = __m512d;

inline Doubles splat(double value) { return _mm512_set1_pd(value); }
inline Doubles load(const double* from) { return _mm512_loadu_pd(from); }
inline void store(double* to, Doubles values) { _mm512_storeu_pd(to, values); }
// The zero-masked conversions with every lane selected are the plain ones; GCC 12 warns
// about its own headers' unmasked forms.
inline Doubles loadFloats(const float* from) { return _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(from)); }
inline void storeFloats(float* to, Doubles values) { _mm256_storeu_ps(to, _mm512_maskz_cvtpd_ps(0xFF, values)); }
inline Doubles add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
inline Doubles sub(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
inline Doubles mul(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
inline Doubles div(Doubles a, Doubles b) { return _mm512_div_pd(a, b); }
inline Doubles abs(Doubles a) { return _mm512_abs_pd(a); }
// max(a, b) gives b when either is NaN.
inline Doubles keepLarger(Doubles largest, Doubles value) { return _mm512_maskz_max_pd(0xFF, value, largest); }
inline double lane(Doubles values, std::size_t k) {
    alignas(64) double all[8];
    _mm512_store_pd(all, values);
    return all[k];
}

#elif defined(__AVX__)

inline constexpr std::size_t kWidth = 4;
inline constexpr std::size_t kRegisterPacks = 8;
using Doubles = __m256d;

inline Doubles splat(double value) { return _mm256_set1_pd(value); }
inline Doubles load(const double* from) { return _mm256_loadu_pd(from); }
inline void store(double* to, Doubles values) { _mm256_storeu_pd(to, values); }
inline Doubles loadFloats(const float* from) { return _mm256_cvtps_pd(_mm_loadu_ps(from)); }
inline void storeFloats(float* to, Doubles values) { _mm_storeu_ps(to, _mm256_cvtpd_ps(values)); }
inline Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
inline Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
inline Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
inline Doubles div(Doubles a, Doubles b) { return _mm256_div_pd(a, b); }
inline Doubles abs(Doubles a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
inline Doubles keepLarger(Doubles largest, Doubles value) { return _mm256_max_pd(value, largest); }
inline double lane(Doubles values, std::size_t k) {
    alignas(32) double all[4];
    _mm256_store_pd(all, values);
    return all[k];
}

#elif defined(__SSE2__)

inline constexpr std::size_t kWidth = 2;
inline constexpr std::size_t kRegisterPacks = 8;
using Doubles = __m128d;

inline Doubles splat(double value) { return _mm_set1_pd(value); }
inline Doubles load(const double* from) { return _mm_loadu_pd(from); }
inline void store(double* to, Doubles values) { _mm_storeu_pd(to, values); }
inline Doubles loadFloats(const float* from) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from))));
}
inline void storeFloats(float* to, Doubles values) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_castps_si128(_mm_cvtpd_ps(values)));
}
inline Doubles add(Doubles a, Doubles b) { return _mm_add_pd(a, b); }
inline Doubles sub(Doubles a, Doubles b) { return _mm_sub_pd(a, b); }
inline Doubles mul(Doubles a, Doubles b) { return _mm_mul_pd(a, b); }
inline Doubles div(Doubles a, Doubles b) { return _mm_div_pd(a, b); }
inline Doubles abs(Doubles a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
inline Doubles keepLarger(Doubles largest, Doubles value) { return _mm_max_pd(value, largest); }
inline double lane(Doubles values, std::size_t k) {
    return k == 0 ? _mm_cvtsd_f64(values) : _mm_cvtsd_f64(_mm_unpackhi_pd(values, values));
}

#else

inline constexpr std::size_t kWidth = 1;
inline constexpr std::size_t kRegisterPacks = 8;
using Doubles = double;

inline Doubles splat(double value) { return value; }
inline Doubles load(const double* from) { return *from; }
inline void store(double* to, Doubles values) { *to = values; }
inline Doubles loadFloats(const float* from) { return *from; }
inline void storeFloats(float* to, Doubles values) { *to = static_cast<float>(values); }
inline Doubles add(Doubles a, Doubles b) { return a + b; }
inline Doubles sub(Doubles a, Doubles b) { return a - b; }
inline Doubles mul(Doubles a, Doubles b) { return a * b; }
inline Doubles div(Doubles a, Doubles b) { return a / b; }
inline Doubles abs(Doubles a) { return std::fabs(a); }
inline Doubles keepLarger(Doubles largest, Doubles value) { return largest < value ? value : largest; }
inline double lane(Doubles values, std::size_t) { return values; }

#endif

// sum + a·b where a and b hold values widened from floats: their product has at most 48
// significant bits, so it is exact in double and a fused multiply-add rounds once, exactly
// like the separate multiply and add. Only targets with a fused instruction use one.
inline Doubles addExactProduct(Doubles sum, Doubles a, Doubles b) {
#if defined(__wasm_simd128__)
    return add(sum, mul(a, b));
#elif defined(__AVX512F__)
    return _mm512_fmadd_pd(a, b, sum);
#elif defined(__AVX__) && defined(__FMA__)
    return _mm256_fmadd_pd(a, b, sum);
#else
    return add(sum, mul(a, b));
#endif
}

}  // namespace quorvane::lanes
