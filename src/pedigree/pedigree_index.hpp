#pragma once
// The pedigree as row numbers: the first line of each animal ID, the parents of every line as rows,
// and an order of the rows with parents before offspring. Shared by the dense A, A11 and the
// pedigree reader (which checks for loops through it).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pedigree/pedigree.hpp"

namespace gm {

struct PedigreeIndex {
  std::unordered_map<std::int64_t, std::int32_t> row;  // first line (0-based) of each animal ID
  std::vector<std::int32_t> sire, dam;                 // row of each parent, -1 when unknown
  std::vector<std::int32_t> order;                     // every row, parents before offspring

  // Row of an animal ID, -1 when it is no line's animal.
  std::int32_t find(std::int64_t id) const {
    const auto it = row.find(id);
    return it == row.end() ? -1 : it->second;
  }
};

// Builds the index. A pedigree in which an animal is its own ancestor is a Malformed error naming
// an animal of the loop and its line of source (the file name, or empty for "the pedigree");
// line_numbers, when given, holds the file line of each row (blank lines are not rows).
PedigreeIndex index_pedigree(const Pedigree& ped, const std::string& source = "",
                             const std::vector<std::int64_t>* line_numbers = nullptr);

// The first line of each animal ID (a parent or used animal is looked up by it).
std::unordered_map<std::int64_t, std::int32_t> first_rows(const Pedigree& ped);

// Sets the entries of A11 that belong to used animals outside the pedigree (where[k] < 0): such an
// animal is an unrelated founder, so 1.0 with itself (a used ID listed twice is one animal) and 0.0
// with everyone else.
void set_missing_entries(Matrix& a11, const std::vector<std::int32_t>& where,
                         const std::vector<std::int64_t>& idused);

}  // namespace gm
