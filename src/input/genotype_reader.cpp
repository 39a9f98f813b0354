/*
 * Sizes an empty genotype store for the used animals and the row layout, then lets the source fill
 * its rows.
 */
#include "input/genotype_reader.hpp"

#include "support/error.hpp"

namespace gm {

namespace {

GenotypeStore empty_store(const RowLayout& lay, const AnimalIds& ids) {
  GenotypeStore g;
  g.datatype = lay.datatype;
  g.nanimals = ids.nanimals();
  // Datatype 1 rows hold two allele codes per marker, so the marker count is half the values per
  // row.
  g.nloci0 = static_cast<std::int32_t>(lay.datatype == 1 ? lay.nvalues / 2 : lay.nvalues);
  g.width = lay.nvalues;
  const auto size = static_cast<std::size_t>(g.nanimals) * static_cast<std::size_t>(g.width);
  switch (lay.datatype) {
    case 1:
      allocate("xmk2", [&] { g.codes.resize(size); });
      break;
    case 2:
      // Datatype 2 keeps packed marker columns instead of rows, sized by size_packed from nanimals
      // and nloci0.
      allocate("xmk0i", [&] { g.size_packed(); });
      break;
    default:
      allocate("xmk0", [&] { g.values.resize(size); });
      break;
  }
  allocate("idnum", [&] { g.idnum = ids.idused; });
  return g;
}

}  // namespace

GenotypeStore read_genotypes(GenotypeSource& source, const AnimalIds& ids, const RowLayout& lay) {
  GenotypeStore g = empty_store(lay, ids);
  source.fill(ids, lay, g);
  return g;
}

}  // namespace gm
