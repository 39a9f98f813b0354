#pragma once
// The parameter-file loader: file keywords, the separator line "%PARSTART", numeric keywords.

#include <string>
#include <string_view>
#include <vector>

#include "config/keyword_table.hpp"
#include "config/settings.hpp"
#include "support/line_source.hpp"

namespace gm {

// Reads the parameter file parfile ("par.dat" of the working directory by default); file names in
// it stay relative to the working directory.
Settings load_settings(const std::string& parfile = kParFile);
// Reads a parameter file from a line source (the file itself, or text in tests).
Settings load_settings(LineSource src);

// "--set KEYWORD=VALUE" of the command line ("$" may be left out of the keyword): a keyword and
// its value, applied after the parameter file's own lines as if appended to their section, so
// that it wins over the file's line as a keyword's later line does. A file name without quotes
// is taken as it stands (slashes and blanks included). The value "default" (any
// case) gives the keyword its default value, as if no line had set it; the parameter file takes
// "default" as the value of a numeric keyword too (a file name "default" stays a file name).
struct SetOption {
  std::string text;  // "$DIAG_ADD=0.02", with the "$" when it was left out
  const Keyword* key = nullptr;
  std::string value;
};
// Throws a Settings error naming the option when text is not KEYWORD=VALUE of a keyword.
SetOption read_set_option(std::string_view text);
// Sets the setting (a Settings error naming the option when the value is not one number), and
// notes the option (its text) in s.set_options for the echo.
void apply_set_option(const SetOption& o, Settings& s);
// The parameter file, then the "--set" options in their order.
Settings load_settings(const std::string& parfile, const std::vector<std::string>& sets);
// No parameter file ("--no-parfile"): the defaults, then the "--set" options in their order; the
// settings' parfile is empty.
Settings load_set_options(const std::vector<std::string>& sets);

}  // namespace gm
