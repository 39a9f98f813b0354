#pragma once
// How a line of the marker file holds its genotypes: the data type, the layout (delimited or fixed
// width), the fields skipped after the ID and the codes that mark allele 1 and a missing value. The
// run plan builds it once from the settings; the readers take it as it is and check nothing again.

#include <cstdint>

namespace gm {

struct RowLayout {
  std::int32_t datatype = 2;  // 1 allele codes, 2 genotype codes, 3 expected genotypes
  bool fixed_width = false;   // one character per code after an ID field (data types 1 and 2)
  std::int32_t nskip = 0;     // fields between the ID and the values (delimited layout)
  std::int64_t nvalues = 0;   // values per row: 2 * nloci0 allele codes, or nloci0 genotypes
  std::int32_t a1a1code = 0;
  std::int32_t misscodei = 9;
  double misscoder = 9.0;  // misscodei as a double, compared with expected genotypes

  // The values per row once the map file has given the number of markers.
  RowLayout with_markers(std::int32_t nloci0) const {
    RowLayout lay = *this;
    lay.nvalues = datatype == 1 ? 2 * std::int64_t{nloci0} : nloci0;
    return lay;
  }
};

}  // namespace gm
