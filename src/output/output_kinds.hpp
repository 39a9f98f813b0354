#pragma once
// The facts of each kind of output, in one table, as the keywords have theirs: the keyword and
// setting of its file, what the log calls it and which settings make its values (for the error when
// one is not finite), and what a part of a split run does with it. A new kind of output is a row
// here, its request in the plan, its writer and the phase that hands it over.

#include <string>

#include "config/settings.hpp"
#include "output/output_plan.hpp"

namespace gm {

// What a part of a split run (--part i/k) does with an output.
enum class InParts {
  None,   // it needs the whole matrix: a part refuses it before any input is read
  Whole,  // every part writes the whole file, the same in each (it needs no rows of G)
};

struct OutputKindFacts {
  MatrixKind kind;
  const char* keyword;          // the file keyword of its (main) file
  std::string Settings::*file;  // the setting of that keyword
  const char* what;             // the matrix as the log names it; null: a table or text
  const char* settings;         // the settings whose values make it; null: the pedigree alone
  InParts in_parts;
};

const OutputKindFacts& facts_of(MatrixKind kind);

}  // namespace gm
