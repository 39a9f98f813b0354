#pragma once
// Fixed-width number fields with the exact layouts of Fortran's F and G edit descriptors, as the
// matrix files and the G block print use them.

#include <string>

namespace gm {

// Fw.d: x rounded to d decimals, right-aligned in w characters; w asterisks when it does not fit.
// A magnitude below 1 drops its leading zero only when the field has no room for it
// (f6.3: 0.25 -> " 0.250"; f8.4: -0.5 -> " -0.5000").
// Writes exactly w characters at p and returns p + w.
char* put_f_edit(char* p, double x, int w, int d);
std::string f_edit(double x, int w, int d);

// Gw.dEe, exactly as Fortran writes it (no scale factor). Let N = |x| and m = e + 2:
//  - x = 0: fixed form with d - 1 decimals in w - m characters, then m blanks;
//  - 0.1 - 0.5e-(d+1) <= N < 10^d - 0.5: with s the smallest integer 0 <= s <= d such that
//    N < 10^s - 0.5 x 10^(s-d), fixed form with d - s decimals in w - m characters, then m blanks
//    (with no decimals the number ends in its decimal point); these limits are evaluated in double
//    precision as the Fortran runtime does, so a value within an ulp of one takes Fortran's form;
//  - otherwise 0.ddddE+ee (d mantissa digits, mantissa in [0.1, 1), exponent sign always written,
//    exactly e exponent digits) right-aligned in w characters.
// The zero before the decimal point is written only when the field has room for it; an exponent
// that needs more than e digits, or a number that does not fit at all, gives w asterisks.
// NaN and infinities are written "NaN", "Infinity" (or "Inf" when narrow), "-Infinity" ("-Inf"),
// right-aligned in w. Requires 1 <= d <= 99 and 1 <= e.
// Returns exactly w characters; put_g_edit writes them at p and returns p + w (no allocation, for
// the matrix files).
std::string g_edit(double x, int w, int d, int e);
char* put_g_edit(char* p, double x, int w, int d, int e);

}  // namespace gm
