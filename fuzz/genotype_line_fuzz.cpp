// The two readers of a delimited marker line must agree: on every line the fast one accepts, the
// general one accepts too and gives the same row. The first two bytes choose the number of skipped
// fields and of values; the rest is the line.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "input/genotype_parse.hpp"
#include "support/error.hpp"

namespace {

template <class T>
void check(std::string_view line, const gm::RowLayout& lay) {
  std::vector<T> fast(static_cast<std::size_t>(lay.nvalues)), general(fast.size());
  if (!gm::parse_delimited_fast(line, lay, fast.data())) return;
  const std::string file = "marker.dat";
  try {
    gm::parse_delimited_general(line, lay, gm::LineContext{file, 1, "A"}, general.data());
  } catch (const gm::Error&) {
    __builtin_trap();  // the fast reader took a line the general one rejects
  }
  if (std::memcmp(fast.data(), general.data(), fast.size() * sizeof(T)) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  gm::RowLayout lay;
  lay.nskip = data[0] % 3;
  lay.nvalues = 1 + data[1] % 8;
  std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);
  line = line.substr(0, line.find('\n'));  // one line, as the line source serves it
  lay.datatype = 2;
  check<std::int8_t>(line, lay);
  lay.datatype = 3;
  check<double>(line, lay);
  return 0;
}
