#pragma once
// exp, log, sin and cos written out in plain double arithmetic. The native C library and
// the WebAssembly one may round the last bit differently; every engine number that goes
// through these functions must be identical on both, so the engine never calls the
// platform's versions. Accuracy: within one unit in the last place of the true value.

namespace quorvane {

double portableExp(double x);
double portableLog(double x);  // natural logarithm; x <= 0 gives -inf or NaN like log()
double portableSin(double x);
double portableCos(double x);

}  // namespace quorvane
