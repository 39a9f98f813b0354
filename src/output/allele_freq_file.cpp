/*
 * Writes one line per marker whose used flag is 1, stopping at the shorter of the allele table and
 * the map, quoting any name that holds a separator or quote mark.
 */
#include "output/allele_freq_file.hpp"

#include <string_view>

#include "output/value_text.hpp"

namespace gm {

namespace {

void append_name(std::string& out, std::string_view name) {
  if (name.find_first_of(" \t,/*'\"") == std::string_view::npos) {
    out += name;
    return;
  }
  // Example: a'b is written as 'a''b'.
  out += '\'';
  for (const char c : name) {
    out += c;
    if (c == '\'') out += c;  // a doubled mark stands for one
  }
  out += '\'';
}

}  // namespace

void allele_freq_text(const MapTable& map, const AlleleTable& t, std::string& out) {
  for (std::int32_t l = 0; l < t.nloci0() && l < map.nloci0(); ++l) {
    if (t.used[l] != 1) continue;
    append_name(out, map.mkname[l]);
    out += ' ';
    append_shortest(out, t.freq2[l]);
    out += '\n';
  }
}

}  // namespace gm
