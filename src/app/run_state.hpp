#pragma once
// Everything one run holds between its phases (G and A11 are held by the run's layout,
// g_layout.hpp). Large arrays are moved in and released as soon as
// the phase order says no later phase needs them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/run_plan.hpp"
#include "config/settings.hpp"
#include "genomic/adjust_g.hpp"
#include "input/animal_ids.hpp"
#include "input/genotype_source.hpp"
#include "input/genotype_store.hpp"
#include "input/map_files.hpp"
#include "markers/allele_table.hpp"
#include "markers/marker_matrix.hpp"
#include "markers/pair_counts.hpp"
#include "output/output_plan.hpp"
#include "pedigree/a22_inverse.hpp"
#include "pedigree/ainverse.hpp"
#include "pedigree/original_ids.hpp"
#include "pedigree/pedigree.hpp"
#include "qc/qc_results.hpp"
#include "support/content_hash.hpp"

namespace gm {

struct RunState {
  Settings settings;   // as loaded: the echo and the file names
  RunPlan plan;        // what each phase does
  OutputPlan outputs;  // which files are written
  std::unique_ptr<GenotypeSource> source;
  AnimalIds ids;
  Pedigree pedigree;
  PedigreeIds pedigree_ids;  // a pedigree in original IDs: the number of each ID
  // The pedigree ID of each used animal, by which A11 finds it: its new ID, or with a pedigree
  // in original IDs the number of its marker-file ID (a negative stand-in when it is no animal of
  // the pedigree). Set by the pedigree phase.
  std::vector<std::int64_t> pedigree_keys;
  // H-inverse ("$OUT_HINVERSE" 1): A-inverse of the whole pedigree, kept until the single-step
  // phase, and the row of A-inverse of each used animal (set by the pedigree phase).
  std::optional<PedigreeAInverse> ainverse;
  std::vector<std::int32_t> ainverse_rows;
  MapTable map;
  // The chromosome and base-pair position of each map marker of a .bed, for the report
  // ("$OUT_QCREPORT" 1); else empty.
  MarkerPositions positions;
  std::vector<std::int64_t> idbase;
  UserFreqs user;
  std::vector<std::int64_t> base_rows;  // rows of the base animals ("$AGSCALE" 2)
  GenotypeStore store;
  AlleleTable mfreq;
  MarkerScaling mscale;
  PairCounts pairs;                 // markers genotyped in both animals (binary GRM files)
  std::vector<std::int64_t> idnum;  // new ID of each row of G
  std::vector<std::string> idori;   // marker-file ID of each row of G
  std::vector<std::string> family;  // family ID of each row of G (PLINK input); else empty
  std::vector<std::string> names;   // the name of each row of G in the files ("$OUT_IDS" 1)
  GStats gstats;                    // what the adjustments need of G = M M'
  AStats astats;                    // and of A11
  // A22-inverse by the sparse path, when the pedigree phase chose it (single_step_phase.hpp).
  std::optional<SparseA22Inverse> sparse_a22i;
  double logdet = 1.0;             // the inverse file's header: the log-determinant if asked
  std::optional<double> ldet;      // the log-determinant, once computed
  std::vector<FileDigest> inputs;  // every input file read, with its size and content hash
  QcResults qc;                    // what quality control found
};

// The original IDs the files name the rows of G (and of M, A11 and the single-step matrices) by,
// with "$OUT_IDS" 1: their marker-file IDs (genotyped_names); else null (the new IDs).
inline const std::vector<std::string>* row_names(const RunState& st) {
  return st.plan.out.names ? &st.names : nullptr;
}
// The same for the rows of A: the pedigree's own IDs, when it is in original IDs.
inline const std::vector<std::string>* pedigree_names(const RunState& st) {
  return st.plan.out.names && st.plan.original_ids ? &st.pedigree_ids.original : nullptr;
}
// The same for the rows of A-inverse and H-inverse, ids the pedigree's numbers of their rows.
inline std::optional<std::vector<std::string>> ainverse_names(
    const RunState& st, const std::vector<std::int64_t>& ids) {
  if (pedigree_names(st) == nullptr) return std::nullopt;
  return st.pedigree_ids.originals_of(ids);
}

}  // namespace gm
