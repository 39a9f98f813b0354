#pragma once
// Text for the HTML report: escaping of what comes from the input files, and the numbers as a
// reader takes them in: a few significant digits, powers of ten for the very small and large.
// The log keeps its own layout (15 significant digits, support/free_format.hpp); the report only
// shows the same values.

#include <limits>
#include <string>
#include <string_view>

namespace gm {

// Appends s with &, <, >, " and ' replaced by their character references, so that an ID or a
// marker name read from a file is shown as it stands and never read as markup.
void append_escaped(std::string& out, std::string_view s);
std::string html_escape(std::string_view s);

// 10 to the power e, with the exponent in superscript characters: "10⁻⁶", "10¹²".
std::string power_of_ten(int e);

// A statistic with at most 6 significant digits and no trailing zeros ("0.9", "0.721846",
// "-0.01", "4"); below 1e-4 or from 1e6 on in magnitude, as a mantissa times a power of ten
// ("1.5×10⁻⁵"). "not computed" for NaN.
std::string report_number(double x);

// A p-value: 3 significant digits from 0.001 up ("0.5", "0.0123"), below that as a power of ten
// ("10⁻⁶", "3.21×10⁻¹²"). A p-value that underflows to 0 in double precision is shown from its
// log10 (log10_p, when finite) as a power of ten followed by -log10 p ("2.51×10⁻¹²³⁵ (-log10 p
// 1234.6)"), and as "below 10⁻³⁰⁰" when its log10 is not known. "not computed" for NaN.
std::string p_value_text(double p, double log10_p = std::numeric_limits<double>::quiet_NaN());

// A number in fixed form with `decimals` digits after the point ("-0" never shown).
std::string fixed_number(double x, int decimals);

}  // namespace gm
