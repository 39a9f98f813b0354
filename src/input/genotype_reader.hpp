#pragma once
// Reads the marker genotype file into the genotype store: delimited layout (blanks or commas,
// nskip fields after the ID) or fixed-width layout (one character per code after an ID field whose
// width the first line gives), data types 1, 2 and 3.

#include "config/settings.hpp"
#include "input/animal_ids.hpp"
#include "input/genotype_store.hpp"

namespace gm {

// Every used line must hold all the values its data type needs; a bad line is a Malformed error
// naming the file, the line number, the animal and the marker.
GenotypeStore read_genotypes(const Settings& s, const AnimalIds& ids, std::int32_t nloci0);

}  // namespace gm
