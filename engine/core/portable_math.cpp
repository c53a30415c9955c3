/*
 * Computes exp, log, sin and cos by shrinking the argument to a small interval, evaluating a
 * polynomial there and undoing the reduction. exp and log split off a power of two through the
 * exponent bits, while sin and cos subtract a multiple of π/2 and choose a kernel by quadrant. The
 * order of operations is part of the result: regrouping terms, or fusing a multiply with an add,
 * can change the last bits. Special values and tiny arguments are settled before the reduction.
 */
#include "core/portable_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Classic argument reduction plus minimax polynomials (the published coefficients of the
// freely distributable Sun math library), in plain double operations only, so every
// platform that honours IEEE-754 double arithmetic without contraction gets the same bits.

namespace quorvane {

namespace {

// Copying the bytes is the defined way to see a double's bits; a pointer cast would break the
// aliasing rules.
std::uint64_t bitsOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, 8);
    return bits;
}

double fromBits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, 8);
    return x;
}

// Sign, exponent and the top 20 mantissa bits: enough to compare magnitudes coarsely with integer
// tests.
std::uint32_t highWord(double x) { return std::uint32_t(bitsOf(x) >> 32); }

// 2^k for -1022 <= k <= 1023.
double powerOfTwo(int k) { return fromBits(std::uint64_t(k + 1023) << 52); }

double scaleByPowerOfTwo(double y, int k) {
    // 2^1024 has no double representation, so for k = 1024 one factor of 2 is applied separately
    // and 2^1023 does the rest.
    if (k > 1023) return y * 2.0 * powerOfTwo(k - 1);
    if (k >= -1021) return y * powerOfTwo(k);
    return y * powerOfTwo(k + 1000) * powerOfTwo(-1000);  // two steps keep subnormals right
}

// ln 2 in two parts. The high part ends in zero bits, so k times it is exact for the exponents
// that occur here; the low part restores the missing digits.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;

// sin on [-π/4, π/4] of x + y (y: the tail of the reduced argument).
double sinKernel(double x, double y) {
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = x * x, w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * x;
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos on [-π/4, π/4] of x + y.
double cosKernel(double x, double y) {
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03, C3 = 2.48015872894767294178e-05,
                     C4 = -2.75573143513906633035e-07, C5 = 2.08757232129817482790e-09,
                     C6 = -1.13596475577881948265e-11;
    const double z = x * x, w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    // 1 - hz is rounded; (1 - one) - hz in the return recovers what the rounding lost and adds it
    // back with the small terms.
    const double one = 1.0 - hz;
    return one + (((1.0 - one) - hz) + (z * r - x * y));
}

struct Reduced {
    int quadrant;  // n mod 4
    double head, tail;
};

int biasedExponent(double x) { return int((bitsOf(x) >> 52) & 0x7ff); }

// x = n·π/2 + (head + tail), with π/2 split into three parts so that the cancellation
// near multiples of π/2 keeps its precision (Cody–Waite, up to three steps).
Reduced reduceByHalfPi(double x) {
    constexpr double kInvHalfPi = 6.36619772367581382433e-01;
    constexpr double kPio2_1 = 1.57079632673412561417e+00, kPio2_1t = 6.07710050650619224932e-11;
    constexpr double kPio2_2 = 6.07710050630396597660e-11, kPio2_2t = 2.02226624879595063154e-21;
    constexpr double kPio2_3 = 2.02226624871116645580e-21, kPio2_3t = 8.47842766036889956997e-32;
    // The nearest multiple of π/2. For x = 2, 1.273 + 0.5 floors to 1, the head is about 0.4292
    // and the quadrant 1, so sin 2 = cos 0.4292 ≈ 0.909.
    const double fn = std::floor(x * kInvHalfPi + 0.5);
    double r = x - fn * kPio2_1;
    double w = fn * kPio2_1t;
    double y0 = r - w;
    const int exponent = biasedExponent(x);
    // The gap between the exponents of x and y0 tells how many leading bits cancelled. Past 16 the
    // first split of π/2 is too short, and past 49 the second is too.
    if (exponent - biasedExponent(y0) > 16) {
        double t = r;
        w = fn * kPio2_2;
        r = t - w;
        // (t - r) - w is the rounding error of the subtraction just made, carried into the next
        // correction.
        w = fn * kPio2_2t - ((t - r) - w);
        y0 = r - w;
        if (exponent - biasedExponent(y0) > 49) {
            t = r;
            w = fn * kPio2_3;
            r = t - w;
            w = fn * kPio2_3t - ((t - r) - w);
            y0 = r - w;
        }
    }
    // The part of the remainder that did not fit in y0; the kernels take it as their second
    // argument.
    const double y1 = (r - y0) - w;
    const long long n = static_cast<long long>(fn);
    // In C++ the remainder takes the sign of the dividend: n = -1 gives -1, and adding 4 before
    // the second remainder makes it quadrant 3.
    return {int(((n % 4) + 4) % 4), y0, y1};
}

// Arguments beyond this lose their meaning as angles in double precision anyway; they are
// folded exactly into one turn first so the reduction above stays valid.
constexpr double kLargeAngle = 1e9;
constexpr double kTwoPi = 6.28318530717958647692;

}  // namespace

double portableExp(double x) {
    constexpr double kOverflow = 7.09782712893383973096e+02;
    constexpr double kUnderflow = -7.45133219101941108420e+02;
    constexpr double kInvLn2 = 1.44269504088896338700e+00;
    constexpr double P1 = 1.66666666666666019037e-01, P2 = -2.77777777770155933842e-03, P3 = 6.61375632143793436117e-05,
                     P4 = -1.65339022054652515390e-06, P5 = 4.13813679705723846039e-08;
    if (x != x) return x + x;
    // Above about 709.78 the result exceeds the largest double; below about -745.13 it rounds to
    // 0. Leaving early also keeps k within what scaleByPowerOfTwo handles.
    if (x > kOverflow) return std::numeric_limits<double>::infinity();
    if (x < kUnderflow) return 0.0;

    // x = k·ln2 + r with |r| <= ln2/2; r carried as hi - lo.
    const std::uint32_t hx = highWord(x) & 0x7fffffff;
    double hi = 0, lo = 0;
    int k = 0;
    // Roughly |x| > ln2/2; smaller arguments need no reduction and keep k = 0.
    if (hx > 0x3fd62e42) {
        if (hx < 0x3ff0a2b2) {
            // Up to about 1.5·ln2 the nearest multiple is one ln2, so k follows from the sign
            // alone.
            k = x < 0 ? -1 : 1;
            hi = x - k * kLn2Hi;
            lo = k * kLn2Lo;
        } else {
            // Adding ±0.5 before truncation rounds to nearest. For x = 2, 2.885 + 0.5 gives k = 3
            // and r ≈ -0.0794; 8·exp(r) is then 7.389.
            k = int(kInvLn2 * x + (x < 0 ? -0.5 : 0.5));
            hi = x - k * kLn2Hi;
            lo = k * kLn2Lo;
        }
        x = hi - lo;
    } else if (hx < 0x3e300000) {
        // Below 2^-28 the square term is too small to affect the sum.
        return 1.0 + x;
    }
    const double t = x * x;
    const double c = x - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    if (k == 0) return 1.0 - ((x * c) / (c - 2.0) - x);
    const double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    return scaleByPowerOfTwo(y, k);
}

double portableLog(double x) {
    constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01, Lg3 = 2.857142874366239149e-01,
                     Lg4 = 2.222219843214978396e-01, Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                     Lg7 = 1.479819860511658591e-01;
    if (x != x) return x + x;
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (x == std::numeric_limits<double>::infinity()) return x;

    int k = 0;
    if (x < 2.2250738585072014e-308) {  // subnormal: scale into the normal range
        k -= 54;
        // The factor is 2^54, which the 54 taken from k compensates.
        x *= 1.80143985094819840000e+16;
    }
    std::uint64_t bits = bitsOf(x);
    std::uint32_t hx = std::uint32_t(bits >> 32);
    k += int(hx >> 20) - 1023;
    hx &= 0x000fffff;
    // Normalise the mantissa into [sqrt(2)/2, sqrt(2)).
    const std::uint32_t i = (hx + 0x95f64) & 0x100000;
    // When the mantissa reaches about sqrt(2), i is 0x100000 and the XOR sets the exponent field
    // to 0x3fe, halving x, while k gains one. For x = 3 the mantissa 1.5 becomes 0.75 with k = 2:
    // 2·ln2 + ln 0.75 ≈ 1.0986.
    bits = (std::uint64_t(hx | (i ^ 0x3ff00000)) << 32) | (bits & 0xffffffffu);
    x = fromBits(bits);
    k += int(i >> 20);
    const double f = x - 1.0;
    const double dk = k;
    if ((0x000fffff & (2 + hx)) < 3) {  // |f| < 2^-20
        // Exact powers of two end here: x = 8 gives 3·ln2, and x = 1 exactly 0.
        if (f == 0) return k == 0 ? 0.0 : dk * kLn2Hi + dk * kLn2Lo;
        const double r = f * f * (0.5 - 0.33333333333333333 * f);
        return k == 0 ? f - r : dk * kLn2Hi - ((r - dk * kLn2Lo) - f);
    }
    // With this s, 1 + f = (1 + s)/(1 - s), whose logarithm has only odd powers of s and so
    // converges quickly.
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const double r = t2 + t1;
    // Positive when hx lies between the two bounds, as a negative difference would set the sign
    // bit. There f²/2 is subtracted as a separate term to limit rounding error.
    const std::int32_t near = std::int32_t(hx - 0x6147a) | std::int32_t(0x6b851 - hx);
    if (near > 0) {
        const double halfSquare = 0.5 * f * f;
        return k == 0 ? f - (halfSquare - s * (halfSquare + r))
                      : dk * kLn2Hi - ((halfSquare - (s * (halfSquare + r) + dk * kLn2Lo)) - f);
    }
    return k == 0 ? f - s * (f - r) : dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

double portableSin(double x) {
    // Infinity minus itself is NaN, and a NaN stays NaN.
    if (!std::isfinite(x)) return x - x;
    if (std::abs(x) < 7.450580596923828125e-9) return x;  // 2^-27: sin x == x in double
    if (std::abs(x) > kLargeAngle) x = std::fmod(x, kTwoPi);
    if (std::abs(x) <= 0.78539816339744830962) return sinKernel(x, 0.0);
    const Reduced reduced = reduceByHalfPi(x);
    // Each quarter turn swaps sine and cosine, and the sign flips for the second half turn.
    switch (reduced.quadrant) {
        case 0:
            return sinKernel(reduced.head, reduced.tail);
        case 1:
            return cosKernel(reduced.head, reduced.tail);
        case 2:
            return -sinKernel(reduced.head, reduced.tail);
        default:
            return -cosKernel(reduced.head, reduced.tail);
    }
}

double portableCos(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::abs(x) < 7.450580596923828125e-9) return 1.0;
    if (std::abs(x) > kLargeAngle) x = std::fmod(x, kTwoPi);
    if (std::abs(x) <= 0.78539816339744830962) return cosKernel(x, 0.0);
    const Reduced reduced = reduceByHalfPi(x);
    // The same table shifted by one quarter turn: cos 2 is quadrant 1, so -sin 0.4292 ≈ -0.416.
    switch (reduced.quadrant) {
        case 0:
            return cosKernel(reduced.head, reduced.tail);
        case 1:
            return -sinKernel(reduced.head, reduced.tail);
        case 2:
            return -cosKernel(reduced.head, reduced.tail);
        default:
            return sinKernel(reduced.head, reduced.tail);
    }
}

}  // namespace quorvane
