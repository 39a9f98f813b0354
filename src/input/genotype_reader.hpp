#pragma once
// The genotype store of the used animals, filled from a genotype source: data types 1, 2 and 3.

#include "config/genotype_layout.hpp"
#include "input/animal_ids.hpp"
#include "input/genotype_source.hpp"
#include "input/genotype_store.hpp"

namespace gm {

// lay must hold the number of values per row (RowLayout::with_markers). Every used animal must
// have all the values its data type needs; a bad line is a Malformed error naming the file, the
// line number, the animal and the marker.
GenotypeStore read_genotypes(GenotypeSource& source, const AnimalIds& ids, const RowLayout& lay);

}  // namespace gm
