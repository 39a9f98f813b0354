/*
 * Writes the banner, then echoes the settings. The numeric keywords come first, then a blank line
 * and the file keywords. Each block is sorted by echo_line and filtered by its echoed test. The
 * echo ends with where the values came from on the command line.
 */
#include "config/echo.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "config/keyword_table.hpp"
#include "support/padded.hpp"

namespace gm {

namespace {

constexpr std::size_t kBannerWidth = 76;
constexpr std::size_t kFileLabelWidth = 25;

}  // namespace

void write_banner(Console& console) {
  console.line("================== Constructing  G-Matrix and the inverse ==================");
  console.line(std::string(kBannerWidth, ' '));
  console.line(
      padded("       gmatrix: genomic and pedigree relationship matrices, inverse", kBannerWidth));
  console.line(std::string(kBannerWidth, ' '));
  console.line(padded("       for genomic prediction in animal breeding", kBannerWidth));
  console.line(std::string(kBannerWidth, '='));
}

void write_echo(const Settings& s, Console& console) {
  // The entries of one block (file keywords or numeric keywords) in the order of their lines.
  auto block = [](bool files) {
    std::vector<const Keyword*> lines;
    for (const Keyword& k : keyword_table()) {
      if (k.is_file() == files) lines.push_back(&k);
    }
    std::sort(lines.begin(), lines.end(),
              [](const Keyword* a, const Keyword* b) { return a->echo_line < b->echo_line; });
    return lines;
  };
  console.empty();
  for (const Keyword* k : block(false)) {
    if (k->echoed != nullptr && !k->echoed(s)) continue;
    Record r;
    r.text(padded(k->label, k->label_width));
    // Each numeric entry sets exactly one member pointer, so a null real means an integer.
    if (k->real != nullptr) {
      r.real(s.*(k->real));
    } else {
      r.i32(s.*(k->integer));
    }
    console.line(r);
  }
  console.empty();
  for (const Keyword* k : block(true)) {
    if (k->echoed != nullptr && !k->echoed(s)) continue;
    // Where echo_text is present it replaces the stored name, as with the PLINK notes for $IDFILE
    // and $MAPFILE.
    const std::string name = k->echo_text != nullptr ? k->echo_text(s) : s.*(k->file);
    console.line(
        Record().text(padded(k->label, kFileLabelWidth)).text(padded(name, kFileNameWidth)));
  }
  // The settings of the command line, after the lines that show their values.
  if (s.parfile.empty()) {
    console.line(Record()
                     .text(padded("Command line", kFileLabelWidth))
                     .text("--no-parfile: the defaults and the --set options"));
  }
  for (const std::string& set : s.set_options) {
    console.line(Record().text(padded("Command line --set", kFileLabelWidth)).text(set));
  }
}

}  // namespace gm
