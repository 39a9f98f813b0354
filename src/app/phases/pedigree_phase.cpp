/*
 * Builds the pedigree side of the run from the used animals' pedigree keys. pedigree_phase
 * computes those keys first, because ainverse_rows, the sparse A22-inverse and A11 all take them.
 * It then warns of animals outside the pedigree and finds the base rows for "$AGSCALE" 2. It picks
 * the A22-inverse path before deciding on A11, since a sparse A22-inverse can make A11
 * unnecessary. write_pedigree_map and ainverse_phase do their work on the writing process, and
 * ainverse_phase keeps A-inverse for H-inverse.
 */
#include "app/phases/pedigree_phase.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/phases/genotyped_animals.hpp"
#include "markers/allele_table.hpp"
#include "pedigree/ainverse.hpp"
#include "support/cpu_clock.hpp"
#include "support/error.hpp"
#include "support/padded.hpp"

namespace gm {

std::vector<std::int64_t> scaling_base_rows(const std::vector<std::int64_t>& idused,
                                            const std::vector<std::int64_t>& idbase,
                                            Console& console) {
  std::vector<std::int64_t> rows = base_rows(idused, idbase);
  const auto found = static_cast<std::int64_t>(rows.size());
  // Fewer rows than IDs means some were missing or repeated: 100 base IDs with 95 found log a
  // warning with 95.
  if (found != static_cast<std::int64_t>(idbase.size())) {
    console.warning(Record()
                        .text("warning: base-population IDs that are no used animal or repeat are "
                              "ignored; base animals found:")
                        .i64(found));
  }
  return rows;
}

const std::vector<std::int64_t>& regression_rows(const RunState& st) {
  // st.base_rows is filled only for AgScale::BasePopulation in pedigree_phase, so it must run
  // first.
  return regression_rows(st.plan.adjust.agscale, st.base_rows);
}

void write_pedigree_map(RunState& st, GLayout& layout) {
  layout.on_writer([&] {
    // One flag for each pedigree number. Keys above 0 are those numbers, counted from 1, while
    // animals outside the pedigree carry negative keys and are skipped.
    std::vector<char> genotyped(st.pedigree_ids.original.size(), 0);
    for (const std::int64_t key : pedigree_keys(st)) {
      if (key > 0) genotyped[static_cast<std::size_t>(key - 1)] = 1;
    }
    write_outputs(st.outputs, {.kind = MatrixKind::PedigreeMap, .text = [&](std::string& out) {
                                 out += "id number genotyped\n";
                                 // Each line gives an original ID, its number (k + 1) and 1 when a
                                 // used animal has that number.
                                 for (std::size_t k = 0; k < genotyped.size(); ++k) {
                                   out += st.pedigree_ids.original[k];
                                   out += ' ';
                                   out += std::to_string(k + 1);
                                   out += genotyped[k] ? " 1\n" : " 0\n";
                                 }
                               }});
  });
}

std::vector<std::int32_t> ainverse_rows(const RunState& st) {
  // The rows of A-inverse: the pedigree's animals in ascending order of IDs (pedigree_ainverse),
  // known to every process of a distributed run, not only to the one that makes A-inverse.
  std::vector<std::int64_t> ids = st.pedigree.animal;
  std::sort(ids.begin(), ids.end());
  // Sorted distinct pedigree IDs: the index of an ID is its row of A-inverse.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Two used animals that are one animal of the pedigree stopped the run when it was read
  // (check_genotyped_animals).
  const std::vector<std::size_t> outside =
      rows_missing_from_pedigree(st.pedigree, st.pedigree_keys);
  // Only the first animal outside the pedigree is named in full; the suggested pedigree line uses
  // its original ID or its new ID, as the plan reads the pedigree.
  if (!outside.empty()) {
    const std::size_t k = outside.front();
    throw Error(ErrorKind::Inconsistent,
                "genotyped animal " + st.idori[k] + " (new ID " + std::to_string(st.ids.idused[k]) +
                    ") has no line in the pedigree file, and H-inverse (\"$OUT_HINVERSE\" 1) "
                    "needs a row of A-inverse for every genotyped animal: add the line \"" +
                    (st.plan.original_ids ? st.idori[k] : std::to_string(st.ids.idused[k])) +
                    " 0 0\" (unknown parents) to the pedigree file" +
                    (outside.size() > 1
                         ? "; " + std::to_string(outside.size()) +
                               " genotyped animals have none: " + outside_pedigree_text(st, outside)
                         : std::string()));
  }
  std::vector<std::int32_t> rows(st.pedigree_keys.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Every key is in ids, since an animal outside the pedigree threw above: with ids {3, 7, 9},
    // key 7 gets row 1.
    const auto it = std::lower_bound(ids.begin(), ids.end(), st.pedigree_keys[k]);
    rows[k] = static_cast<std::int32_t>(it - ids.begin());
  }
  return rows;
}

bool a11_needed(const RunState& st) {
  return st.plan.adjust.blend || st.plan.adjust.agscale != AgScale::None || st.plan.out.a11 ||
         st.outputs.wants(MatrixKind::A) || st.plan.qc.a22_compare;
}

void choose_a22_inverse_path(RunState& st, const GLayout& layout) {
  // GM_A22I_PATH (for benchmarks and tests): dense or sparse forces a path; unset, the estimated
  // cost chooses (pedigree/a22_inverse.cpp).
  const char* forced = std::getenv("GM_A22I_PATH");
  const std::string path = forced != nullptr ? forced : "";
  // An empty GM_A22I_PATH is taken as unset.
  if (path != "" && path != "dense" && path != "sparse") {
    throw Error(ErrorKind::Settings,
                "GM_A22I_PATH is '" + path + "': dense, sparse, or unset for the cheaper path");
  }
  // A layout without sparse support keeps the dense path even when "sparse" is forced, leaving
  // st.sparse_a22i empty.
  if (path == "dense" || !layout.support().sparse_a22_inverse) return;
  st.sparse_a22i = SparseA22Inverse::make(st.pedigree, st.pedigree_keys,
                                          path == "sparse" ? A22Path::Sparse : A22Path::Cheaper);
}

void pedigree_phase(RunState& st, GLayout& layout, Console& console) {
  const double start = cpu_seconds();
  st.pedigree_keys = pedigree_keys(st);
  // ainverse_rows reads st.pedigree_keys, so the keys must be set on the line above.
  if (st.plan.out.hinverse) st.ainverse_rows = ainverse_rows(st);
  const std::vector<std::int64_t>& idused = st.ids.idused;
  warn_outside_pedigree(st, console);
  if (st.plan.adjust.agscale == AgScale::BasePopulation) {
    st.base_rows = scaling_base_rows(idused, st.idbase, console);
  }
  // Must come before the A11 decision, which reads st.sparse_a22i.
  if (st.plan.out.single_step()) choose_a22_inverse_path(st, layout);
  // The sparse path makes A22-inverse without A22: A11 is made only when another step needs it.
  if (!st.sparse_a22i || a11_needed(st)) {
    st.astats = layout.make_a11({.pedigree = st.pedigree,
                                 .keys = st.pedigree_keys,
                                 .adjust = st.plan.adjust,
                                 .a_names = pedigree_names(st)},
                                st.outputs, regression_rows(st));
    layout.write(st.outputs, {.kind = MatrixKind::A11, .ids = &idused, .names = row_names(st)},
                 Held::A11);
  }
  console.timing("Time used for A-matrix = ", cpu_seconds() - start);
}

void ainverse_phase(RunState& st, GLayout& layout, Console& console) {
  layout.on_writer([&] {
    const double start = cpu_seconds();
    PedigreeAInverse p = pedigree_ainverse(st.pedigree);
    console.line(Record()
                     .text(padded("Sparse inverse of A: animals, nonzero elements (lower)", 60))
                     .i64(static_cast<std::int64_t>(p.ids.size()))
                     .i64(p.ainv.lower.nnz()));
    const auto names = ainverse_names(st, p.ids);
    write_outputs(st.outputs, {.kind = MatrixKind::AInverse,
                               .ids = &p.ids,
                               .names = names ? &*names : nullptr,
                               .ldet = p.ainv.logdet_a(),
                               .sparse = &p.ainv.lower});
    console.timing("Time used for sparse inverse of A", cpu_seconds() - start);
    // H-inverse adds the genotyped block to it at the end of the run.
    if (st.plan.out.hinverse) st.ainverse = std::move(p);
  });
}

}  // namespace gm
