#pragma once
// Reader of the reference tables in tests/data/format/, written by gfortran
// (tests/data/fortran/make_format_tables.f90): one line per double, "<bit pattern in hex>
// [<field>]".

#include <bit>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gm::testing {

struct TableRow {
  std::string hex;    // the bit pattern as written, for failure messages
  double x;           // the value
  std::string field;  // gfortran's text, exactly its width
};

inline std::vector<TableRow> read_format_table(const std::string& name) {
  const std::string path = std::string(GM_TEST_DATA) + "/format/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<TableRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto open = line.find('[');
    const auto close = line.rfind(']');
    if (open != 17 || close == std::string::npos)
      throw std::runtime_error("bad line in " + path + ": " + line);
    const std::string hex = line.substr(0, 16);
    const auto bits = static_cast<std::uint64_t>(std::stoull(hex, nullptr, 16));
    rows.push_back({hex, std::bit_cast<double>(bits), line.substr(open + 1, close - open - 1)});
  }
  if (rows.empty()) throw std::runtime_error("no rows in " + path);
  return rows;
}

}  // namespace gm::testing
