#pragma once
// A run split into parts ("gmatrix --part i/k"): part i computes the rows of G in its row block
// and writes the records of those rows of every triangular G file, under the file's name followed
// by ".part_k_i"; the parts, concatenated in order, are byte for byte the files of the whole run.
// Every quantity over the whole G (frequencies, the mean diagonal, the regression on A) each part
// computes from the whole genotype data itself, so the parts need no coordination.

#include <cstdint>

#include "app/run_state.hpp"
#include "textio/console.hpp"

namespace gm {

struct PartRequest {
  std::int64_t index = 0;  // 1 .. count
  std::int64_t count = 0;  // 0: the whole run
  bool on() const { return count > 0; }
};

// Refuses, before any input is read, what a part cannot do alone: the inverse, the
// log-determinant and the files of the whole G, A or M; and a run that asks for no G file a part
// writes.
void check_part_plan(const RunPlan& plan, const OutputPlan& outputs, PartRequest part);

// Every phase of a part, from the inputs to its files.
void run_part_phases(RunState& st, Console& console, PartRequest part);

}  // namespace gm
