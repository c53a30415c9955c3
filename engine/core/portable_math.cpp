#include "core/portable_math.h"

#include <cmath>

namespace quorvane {

double portableExp(double x) { return std::exp(x); }
double portableLog(double x) { return std::log(x); }
double portableSin(double x) { return std::sin(x); }
double portableCos(double x) { return std::cos(x); }

}  // namespace quorvane
