#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "core/portable_math.h"
#include "core/seeded_random.h"

using namespace quorvane;

namespace {

// Distance in units in the last place between two finite doubles of the same sign.
std::int64_t ulpDistance(double a, double b) {
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, 8);
    std::memcpy(&ib, &b, 8);
    if (ia < 0) ia = std::int64_t(0x8000000000000000ull) - ia;
    if (ib < 0) ib = std::int64_t(0x8000000000000000ull) - ib;
    return ia > ib ? ia - ib : ib - ia;
}

struct Accuracy {
    std::int64_t worstUlps = 0;
    int exact = 0;
};

Accuracy compare(const std::function<double(double)>& ours, double (*reference)(double),
                 const std::function<double(double)>& argument) {
    SeededRandom rng(2024);
    Accuracy accuracy;
    for (int n = 0; n < 200000; ++n) {
        const double x = argument(rng.next());
        const double mine = ours(x), theirs = reference(x);
        if (mine == theirs) ++accuracy.exact;
        accuracy.worstUlps = std::max(accuracy.worstUlps, ulpDistance(mine, theirs));
    }
    return accuracy;
}

}  // namespace

// The engine's own functions stand in for the C library's, whose last bit differs between
// the native and WebAssembly builds; they must be as accurate (within one unit in the last
// place of the system's, which is itself within about half a unit of the true value).
TEST(PortableMath, AgreesWithTheSystemLibraryWithinOneUlpOverTheEnginesRanges) {
    struct Case {
        const char* name;
        std::function<double(double)> ours;
        double (*reference)(double);
        std::function<double(double)> argument;
    };
    const Case cases[] = {
        {"exp softmax", portableExp, std::exp, [](double u) { return -745 * u; }},
        {"exp sigmoid", portableExp, std::exp, [](double u) { return -60 + 120 * u; }},
        {"exp near 0", portableExp, std::exp, [](double u) { return -1e-3 + 2e-3 * u; }},
        {"log (0,1]", portableLog, std::log, [](double u) { return 1.0 - u; }},
        {"log wide", portableLog, std::log, [](double u) { return std::exp(-700 + 1400 * u); }},
        {"sin turn", portableSin, std::sin, [](double u) { return 6.283185307179586 * u; }},
        {"cos turn", portableCos, std::cos, [](double u) { return 6.283185307179586 * u; }},
        {"sin wide", portableSin, std::sin, [](double u) { return -1e6 + 2e6 * u; }},
    };
    for (const Case& c : cases) {
        Accuracy accuracy = compare(c.ours, c.reference, c.argument);
        EXPECT_LE(accuracy.worstUlps, 1) << c.name;
        EXPECT_GT(accuracy.exact, 180000) << c.name;  // almost always the same double
    }
}

TEST(PortableMath, SpecialValues) {
    EXPECT_EQ(portableExp(0), 1.0);
    EXPECT_EQ(portableExp(-INFINITY), 0.0);
    EXPECT_EQ(portableExp(800), INFINITY);
    EXPECT_TRUE(std::isnan(portableExp(NAN)));
    EXPECT_EQ(portableLog(1), 0.0);
    EXPECT_EQ(portableLog(0), -INFINITY);
    EXPECT_TRUE(std::isnan(portableLog(-1)));
    EXPECT_EQ(portableLog(INFINITY), INFINITY);
    EXPECT_EQ(portableLog(5e-324), std::log(5e-324));
    EXPECT_DOUBLE_EQ(-portableLog(1e-12), 27.631021115928547);
    EXPECT_EQ(portableSin(0), 0.0);
    EXPECT_EQ(portableCos(0), 1.0);
    EXPECT_TRUE(std::isnan(portableSin(INFINITY)));
}
