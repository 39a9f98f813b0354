#pragma once
// What quality control finds in one run: the statistics of the markers and animals, what the
// filters removed, the parent-progeny conflicts and the checks of G. The log lines, the lists of
// removed markers and animals and the HTML report are all written from this one record, so that
// they show the same numbers.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace gm {

inline constexpr double kNotComputed = std::numeric_limits<double>::quiet_NaN();

// Equal-width bins over [lo, hi]; a value at hi falls in the last bin.
struct Histogram {
  double lo = 0.0, hi = 0.0;
  std::vector<std::int64_t> counts;
};

// Counts of pairs (x, y) in nx x ny equal cells over [x0, x1] x [y0, y1], row-major by y, for
// scatters of many points.
struct Grid2d {
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
  std::int32_t nx = 0, ny = 0;
  std::vector<std::int64_t> counts;
};

// The filters' statistics, from the passes over the genotype store.
struct FilterStats {
  // Per map marker (nloci0 entries), over the used animals as read: the share genotyped and the
  // Hardy-Weinberg exact p-value, and its log10 (taken in log space where the p-value underflows
  // to 0); kNotComputed for markers the map excludes. The minor allele frequency is that of the
  // frequencies used for G (after the animal filter), of the markers the map and the marker
  // filters leave (kNotComputed for the others).
  std::vector<double> marker_call_rate;
  std::vector<double> marker_hwe_p;
  std::vector<double> marker_hwe_log10_p;
  std::vector<double> marker_maf;
  // Per animal of the marker file that is used (in used order, before the animal filter): the
  // share of the markers left by the marker filters at which it is genotyped.
  std::vector<double> animal_call_rate;
  std::vector<std::string> animal_idori;   // its marker-file ID
  std::vector<std::int64_t> animal_idnew;  // its new ID
};

struct RemovedMarker {
  std::int32_t locus = 0;  // map index
  std::string name;        // map name
  std::string reason;      // "call rate", "HWE", "MAF"
  double statistic = 0.0;  // the value that failed the limit
};

struct RemovedAnimal {
  std::string idori;
  std::int64_t idnew = 0;
  std::string reason;  // "call rate"
  double statistic = 0.0;
};

// One line of the log per filter: its name, its limit and how many it removed.
struct FilterCount {
  std::string filter;  // e.g. "marker call rate"
  double limit = 0.0;
  std::int64_t removed = 0;
  bool p_value = false;  // the limit is a p-value (the Hardy-Weinberg test)
};

// A genotyped parent and its genotyped offspring: markers with opposing homozygotes over the
// markers genotyped in both.
struct PairConflict {
  std::int64_t offspring = 0;  // new IDs
  std::int64_t parent = 0;
  std::string role;  // "sire" or "dam"
  std::int64_t conflicts = 0;
  std::int64_t compared = 0;
  double rate = 0.0;  // conflicts / compared (kNotComputed when compared is 0)
  std::int64_t offspring_row = 0, parent_row = 0;  // their rows of G (used-animal order)
};

struct MarkerConflict {
  std::int32_t locus = 0;
  std::string name;
  std::int64_t conflicts = 0;  // pairs with opposing homozygotes at the marker
  std::int64_t pairs = 0;      // pairs genotyped at the marker in both
  double rate = 0.0;
};

struct ParentProgenyStats {
  std::int64_t pairs = 0;            // genotyped pairs checked
  std::vector<double> pair_rates;    // the rate of every pair with a marker genotyped in both
  std::vector<PairConflict> listed;  // pairs above the limit, highest rate first
  std::vector<MarkerConflict> markers_listed;  // markers above the limit, highest rate first
};

// A pair of rows of G whose correlation G_ij / sqrt(G_ii G_jj) is above the limit, the diagonals
// taken over the markers both are genotyped at (g_checks.hpp).
struct DuplicatePair {
  std::int64_t row1 = 0, row2 = 0;  // rows of G (used-animal order), row1 < row2
  double g = 0.0;
  double correlation = 0.0;
};

struct DiagonalOutlier {
  std::int64_t row = 0;
  double diagonal = 0.0;
  double sds = 0.0;           // (diagonal - mean) / sd
  double a22 = kNotComputed;  // A22_ii = 1 + F, when G is compared with A22
};

// G against A22 over the same animals, G as the product makes it (before any blending).
struct GA22Comparison {
  double g_mean_diag = 0.0, g_mean_off = 0.0;
  double a_mean_diag = 0.0, a_mean_off = 0.0;
  // Least-squares regression of G on A22: over the off-diagonal pairs, and over the diagonals.
  double slope_off = 0.0, intercept_off = 0.0;
  double slope_diag = 0.0, intercept_diag = 0.0;
  // Correlation of G and A22 over the off-diagonal pairs with A22 >= 0.02; none when no pair has.
  std::optional<double> correlation;
  std::int64_t related_pairs = 0;
  Grid2d scatter;                          // A22 (x) against G (y) over the off-diagonal pairs
  std::vector<double> points_a, points_g;  // the pairs themselves when they are few
};

struct GCheckStats {
  double mean_diag = 0.0, sd_diag = 0.0;
  std::vector<double> diagonal;  // G's diagonal, used-animal order
  Histogram off_diagonal;        // G's off-diagonal elements
  std::vector<DuplicatePair> duplicates;
  std::vector<DiagonalOutlier> outliers;
  std::optional<GA22Comparison> a22;
  // The first two principal components of G: eigenvalues, the share of the trace each holds, and
  // the eigenvectors (used-animal order).
  double eigen1 = 0.0, eigen2 = 0.0, trace = 0.0;
  std::vector<double> pc1, pc2;
};

struct QcResults {
  FilterStats stats;
  std::vector<FilterCount> counts;
  std::vector<RemovedMarker> removed_markers;
  std::vector<RemovedAnimal> removed_animals;
  std::optional<ParentProgenyStats> parent_progeny;
  std::optional<GCheckStats> g;
};

}  // namespace gm
