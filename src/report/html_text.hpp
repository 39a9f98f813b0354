#pragma once
// Text for the HTML report: escaping of what comes from the input files and the numbers as the
// log writes them.

#include <string>
#include <string_view>

namespace gm {

// Appends s with &, <, >, " and ' replaced by their character references, so that an ID or a
// marker name read from a file is shown as it stands and never read as markup.
void append_escaped(std::string& out, std::string_view s);
std::string html_escape(std::string_view s);

// A number as a free-format line of the log writes it (15 significant digits), without the
// padding blanks; "not computed" for NaN.
std::string log_number(double x);

// A number in fixed form with `decimals` digits after the point ("-0" never shown).
std::string fixed_number(double x, int decimals);

}  // namespace gm
