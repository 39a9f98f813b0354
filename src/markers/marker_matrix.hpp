#pragma once
// The marker matrix M: one row per used animal, one column per used marker,
//   M(i,j) = (x(i,j) - 2c(j)) * r(i) * sqrt(w(j)) * s(j),
// with x the genotype value (a missing genotype is 2p), c the centring frequency, r the row factor
// for missing genotypes, w the standardised marker weight and s the column scale factor.
//
// M is never held whole: every factor is computed in one pass over the genotype store, and any
// block of columns (or any row, for the M file) is then filled straight from the store.

#include <cstdint>
#include <vector>

#include "config/run_plan.hpp"
#include "input/genotype_store.hpp"
#include "input/map_files.hpp"
#include "markers/allele_table.hpp"
#include "support/console.hpp"

namespace gm {

struct MarkerScaling {
  std::vector<std::int32_t> locus;    // map index of each used marker (column order)
  std::vector<double> freqtemp;       // 2pq of each column (datatype 3: 0 replaced by 0.01)
  std::vector<double> freqa2;         // centring frequency c of each column
  std::vector<double> wt;             // standardised weights (mean 1)
  std::vector<double> scale;          // column scale factor s
  std::vector<double> colfactor;      // sqrt(w) * s
  std::vector<double> missing_value;  // 2p: the genotype value of a missing genotype
  std::vector<double> animnmk;        // missing genotypes per animal
  std::vector<double> animfreq;       // missing 2pq per animal
  std::vector<double> rowfactor;      // r(i): 1.0 when no row adjustment applies
  // datatypes 1 and 2: x - 2c for the genotype classes 0, 1, 2 and missing (x = 2p), per column
  std::vector<double> centred;      // 4 per column
  std::vector<std::int8_t> a1, a2;  // datatype 1: allele codes of each column
  double sum2pq = 0.0;
  bool row_adjusted = false;

  std::int32_t nloci() const { return static_cast<std::int32_t>(locus.size()); }
};

// Computes every factor of M and prints the two missing-genotype lines. Throws a Degenerate error
// instead of producing non-finite values (an animal with no genotype on a used marker under the
// row adjustment, weights of mean 0, 2pq = 0 under scale method 2, no marker left).
MarkerScaling prepare_marker_matrix(const GenotypeStore& store, const AlleleTable& mfreq,
                                    const MapTable& map, const MarkerPlan& plan, Console& console);

// Fills columns j0 .. j0+b-1 of M into out (n x b, column-major, leading dimension n).
void fill_m_block(const GenotypeStore& store, const MarkerScaling& ms, std::int32_t j0,
                  std::int32_t b, double* out);

// The genotype class of rows i0 .. i1-1 at columns j0 .. j0+b-1 into out (n x b, column-major,
// leading dimension n): 0, 1 or 2 copies of allele 2, kMissingClass for a missing genotype. The
// integer product of G is built on these. Expected genotypes (datatype 3) must hold only the
// values 0, 1 and 2 there.
inline constexpr std::uint8_t kMissingClass = 3;
void fill_class_block(const GenotypeStore& store, const MarkerScaling& ms, std::int32_t j0,
                      std::int32_t b, std::int64_t i0, std::int64_t i1, std::uint8_t* out);

// The genotype classes of row i at columns j0 .. j0+b-1 into out (b values), as fill_class_block
// gives them, except that an expected genotype (datatype 3) is rounded to the nearest class
// (0.5 to 1, 1.5 to 2): the parent-progeny check reads dosages as the genotypes they stand for.
void fill_class_row(const GenotypeStore& store, const MarkerScaling& ms, std::int64_t i,
                    std::int32_t j0, std::int32_t b, std::uint8_t* out);

// Fills columns j0 .. j0+b-1 of the rows listed in rows into out (rows.size() x b, column-major,
// leading dimension ld): the part of a block of M that one process of a distributed run holds.
void fill_m_rows_block(const GenotypeStore& store, const MarkerScaling& ms,
                       const std::vector<std::int64_t>& rows, std::int32_t j0, std::int32_t b,
                       double* out, std::int64_t ld);

// Fills row i of M (L values).
void fill_m_row(const GenotypeStore& store, const MarkerScaling& ms, std::int64_t i, double* out);

}  // namespace gm
