/*
 * Turns the genotype store and the allele table into the scaling of the marker matrix M, then
 * fills blocks, row subsets, single rows and class codes of M on demand. prepare_marker_matrix
 * lists the used markers as columns and derives the per-column values: centring table, 2pq, weight
 * and column factor. It also derives the per-animal values: missing count, missing 2pq and row
 * factor. It stops with a Degenerate error wherever a column or row cannot be scaled. Each fill
 * function then reads that MarkerScaling together with the store and picks a routine by datatype.
 * It forms an element as the centred genotype times the row factor times the column factor, in
 * that order, so every path gives the same values.
 */
#include "markers/marker_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "support/error.hpp"
#include "support/free_format.hpp"

namespace gm {

namespace {

// Genotype class of an allele pair: 0, 1 or 2 copies of allele 2, or missing when either allele is
// 0. A marker whose alleles are one code below 2 gives 0 for every present genotype.
inline int allele_pair_class(std::int8_t u, std::int8_t v, std::int8_t a1, std::int8_t a2) {
  // With a1 = 1 and a2 = 3, (3, 3) gives 2, (1, 1) gives 0 and (1, 3) gives 1, and a pair of a
  // third code such as (2, 2) also gives 1; with a1 = a2 = 2, the pair (2, 2) gives 2.
  if (u == 0 || v == 0) return kMissingClass;
  if (a1 == a2 && a1 < 2) return 0;
  if (u == a2 && v == a2) return 2;
  if (u == a1 && v == a1) return 0;
  return 1;
}

// The centring table is indexed by class, so the packed store's missing class must land on the
// same slot as the missing class of allele pairs.
static_assert(GenotypeStore::kPackedMissing == kMissingClass,
              "a packed class is the class of the integer product");

// x - 2c of animal row i at column j, before the row and column factors.
template <int Datatype>
inline double centred_value(const GenotypeStore& store, const MarkerScaling& ms, std::int64_t i,
                            std::int32_t j) {
  // Datatypes 1 and 2 look up a precomputed x - 2c among the column's four slots by class;
  // datatype 3 puts the column's missing value in place of a missing x before subtracting twice
  // freqa2.
  const std::int32_t l = ms.locus[j];
  if constexpr (Datatype == 1) {
    const std::int8_t* row = store.code_row(i);
    return ms.centred[4 * j + allele_pair_class(row[2 * l], row[2 * l + 1], ms.a1[j], ms.a2[j])];
  } else if constexpr (Datatype == 2) {
    return ms.centred[4 * j + store.class_at(i, l)];
  } else {
    const double x = store.value_row(i)[l];
    const double value = GenotypeStore::missing(x) ? ms.missing_value[j] : x;
    return value - (ms.freqa2[j] + ms.freqa2[j]);
  }
}

template <int Datatype>
void fill_block(const GenotypeStore& store, const MarkerScaling& ms, std::int32_t j0,
                std::int32_t b, double* out) {
  const std::int64_t n = store.nanimals;
  constexpr std::int64_t kRows = 16;  // rows per pass: their stretch of the store stays in cache
  for (std::int64_t i0 = 0; i0 < n; i0 += kRows) {
    const std::int64_t i1 = std::min(n, i0 + kRows);
    for (std::int32_t jj = 0; jj < b; ++jj) {
      const std::int32_t j = j0 + jj;
      const double cf = ms.colfactor[j];
      // out is column-major with n rows per column, so element (i, jj) sits at jj x n + i.
      double* col = out + static_cast<std::int64_t>(jj) * n;
      for (std::int64_t i = i0; i < i1; ++i) {
        // Every fill function forms the product as (centred x row factor) x column factor, so a
        // value is identical whether it comes from a block, a row subset or a single row.
        col[i] = (centred_value<Datatype>(store, ms, i, j) * ms.rowfactor[i]) * cf;
      }
    }
  }
}

template <int Datatype>
void fill_classes(const GenotypeStore& store, const MarkerScaling& ms, std::int32_t j0,
                  std::int32_t b, std::int64_t i0, std::int64_t i1, std::uint8_t* out) {
  // Only rows i0 to i1 of each column are written, but the column stride stays the full n, so
  // callers can fill one buffer in parts.
  const std::int64_t n = store.nanimals;
  if constexpr (Datatype == 2) {
    // A packed column's animals are contiguous: unpacked a column at a time.
    for (std::int32_t jj = 0; jj < b; ++jj) {
      packed::unpack(store.column(ms.locus[j0 + jj]), i0, i1,
                     out + static_cast<std::int64_t>(jj) * n + i0);
    }
    return;
  }
  constexpr std::int64_t kRows = 32;  // rows per pass: their stretch of the store stays in cache
  for (std::int64_t r0 = i0; r0 < i1; r0 += kRows) {
    const std::int64_t r1 = std::min(i1, r0 + kRows);
    for (std::int32_t jj = 0; jj < b; ++jj) {
      const std::int32_t j = j0 + jj;
      const std::int32_t l = ms.locus[j];
      std::uint8_t* col = out + static_cast<std::int64_t>(jj) * n;
      for (std::int64_t i = r0; i < r1; ++i) {
        if constexpr (Datatype == 1) {
          const std::int8_t* row = store.code_row(i);
          col[i] = static_cast<std::uint8_t>(
              allele_pair_class(row[2 * l], row[2 * l + 1], ms.a1[j], ms.a2[j]));
        } else {
          const double x = store.value_row(i)[l];
          col[i] = GenotypeStore::missing(x) ? kMissingClass : static_cast<std::uint8_t>(x);
        }
      }
    }
  }
}

template <int Datatype>
void fill_rows_block(const GenotypeStore& store, const MarkerScaling& ms,
                     const std::vector<std::int64_t>& rows, std::int32_t j0, std::int32_t b,
                     double* out, std::int64_t ld) {
  // Here n is the number of chosen rows: store row rows[k] goes to position k of each column, and
  // consecutive columns lie ld apart.
  const auto n = static_cast<std::int64_t>(rows.size());
  constexpr std::int64_t kRows = 16;
  for (std::int64_t k0 = 0; k0 < n; k0 += kRows) {
    const std::int64_t k1 = std::min(n, k0 + kRows);
    for (std::int32_t jj = 0; jj < b; ++jj) {
      const std::int32_t j = j0 + jj;
      const double cf = ms.colfactor[j];
      double* col = out + static_cast<std::int64_t>(jj) * ld;
      for (std::int64_t k = k0; k < k1; ++k) {
        const std::int64_t i = rows[static_cast<std::size_t>(k)];
        col[k] = (centred_value<Datatype>(store, ms, i, j) * ms.rowfactor[i]) * cf;
      }
    }
  }
}

template <int Datatype>
void fill_row(const GenotypeStore& store, const MarkerScaling& ms, std::int64_t i, double* out) {
  // Gives one animal's values over all used columns, with out[j] for column j.
  const double r = ms.rowfactor[i];
  for (std::int32_t j = 0; j < ms.nloci(); ++j) {
    out[j] = (centred_value<Datatype>(store, ms, i, j) * r) * ms.colfactor[j];
  }
}

inline bool is_missing(const GenotypeStore& store, std::int64_t i, std::int32_t l) {
  return store.missing_at(i, l);
}

// Every stop in this file is an Error of kind Degenerate that carries the message.
[[noreturn]] void degenerate(const std::string& what) {
  throw Error(ErrorKind::Degenerate, what);
}

// Genotype values, centring frequencies and 2pq of the used columns.
void column_frequencies(MarkerScaling& ms, const GenotypeStore& store, const AlleleTable& mfreq,
                        Centring centring, std::vector<double>& miss2pq) {
  const std::int32_t nloci = ms.nloci();
  for (std::int32_t j = 0; j < nloci; ++j) {
    const std::int32_t l = ms.locus[j];
    const double p = mfreq.freq2[l], q = mfreq.freq1[l];
    // For p the frequency of allele 2, missing_value = 2p is the mean genotype, and miss2pq and
    // freqtemp both start as 2pq; only freqtemp is changed for expected genotypes below, so
    // missing genotypes on a monomorphic marker reduce nothing.
    ms.missing_value[j] = p + p;
    miss2pq[j] = (p + p) * q;
    ms.freqtemp[j] = (p + p) * q;
    ms.freqa2[j] = p;
    if (store.datatype == 3) {
      // Expected genotypes keep a marker with p = 0 or 1 usable: its 2pq and centring become small.
      if (ms.freqtemp[j] == 0.0) ms.freqtemp[j] = kSingle001;
      if (p == 0.0) ms.freqa2[j] = kSingle001;
      if (p == 1.0) ms.freqa2[j] = kSingle099;
    }
    // The centring setting overrides freqa2 after the datatype-3 changes, so Zero and Half centre
    // on 0 and 1 whatever p is.
    if (centring == Centring::Zero) ms.freqa2[j] = 0.0;
    if (centring == Centring::Half) ms.freqa2[j] = 0.5;
    if (store.datatype == 1) {
      ms.a1[j] = static_cast<std::int8_t>(mfreq.allele1[l]);
      ms.a2[j] = static_cast<std::int8_t>(mfreq.allele2[l]);
    }
    const double c = ms.freqa2[j] + ms.freqa2[j];
    // With p = 0.3 and ordinary centring, c = 0.6, so classes 0, 1 and 2 centre to -0.6, 0.4 and
    // 1.4 and a missing genotype to 0; centred on zero instead, a missing genotype becomes 0.6.
    for (int k = 0; k < 3; ++k) ms.centred[4 * j + k] = static_cast<double>(k) - c;
    ms.centred[4 * j + kMissingClass] = ms.missing_value[j] - c;
  }
}

// Missing genotypes and missing 2pq of every animal (summed in column order).
void count_missing(MarkerScaling& ms, const GenotypeStore& store,
                   const std::vector<double>& miss2pq) {
  const std::int32_t nloci = ms.nloci();
  // The packed path adds into animnmk and animfreq, which relies on prepare_marker_matrix having
  // zeroed them; the other path sums per animal and assigns.
  if (store.datatype == 2) {
    // Column by column: each animal still sums its missing 2pq in column order.
    for (std::int32_t j = 0; j < nloci; ++j) {
      const double m2pq = miss2pq[j];
      packed::for_missing(store.column(ms.locus[j]), store.nanimals, [&](std::int64_t i) {
        ms.animnmk[i] += 1.0;
        ms.animfreq[i] += m2pq;
      });
    }
    return;
  }
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    double count = 0.0, reduction = 0.0;
    for (std::int32_t j = 0; j < nloci; ++j) {
      if (!is_missing(store, i, ms.locus[j])) continue;
      count += 1.0;
      reduction += miss2pq[j];
    }
    ms.animnmk[i] = count;
    ms.animfreq[i] = reduction;
  }
}

void standardise_weights(MarkerScaling& ms, const MapTable& map) {
  const std::int32_t nloci = ms.nloci();
  double total = 0.0;
  for (std::int32_t j = 0; j < nloci; ++j) {
    // Weights come from the map by each column's locus and are scaled by the reciprocal of their
    // mean: 2, 4 and 6 become 0.5, 1 and 1.5.
    ms.wt[j] = map.wt0[ms.locus[j]];
    total += ms.wt[j];
  }
  const double mean = total / static_cast<double>(nloci);
  if (mean == 0.0) {
    degenerate("the weights of the " + std::to_string(nloci) +
               " used markers in the map file have mean 0; give the markers weights whose mean is "
               "not 0");
  }
  const double reciprocal = 1.0 / mean;
  for (std::int32_t j = 0; j < nloci; ++j) {
    ms.wt[j] *= reciprocal;
    // After scaling, a weight is negative only when its sign differs from the mean's; a weight of
    // zero passes.
    if (ms.wt[j] < 0.0) {
      degenerate("marker " + map.mkname[ms.locus[j]] +
                 " has a weight of the opposite sign to the mean weight of the used markers in the "
                 "map file; a column of M cannot take the square root of a negative weight");
    }
  }
}

// Scale method 1 divides by the sum of 2pq, and so does its row factor: checked before either.
void check_sum2pq(const MarkerScaling& ms, ScaleMethod scale) {
  // The negated test also stops on a NaN sum.
  if (scale == ScaleMethod::SumOf2pq && !(ms.sum2pq > 0.0)) {
    degenerate("the sum of 2pq over the used markers is " + format_real(ms.sum2pq) +
               ": G cannot be scaled by it; raise \"$MINMAF\" above 0 to drop monomorphic markers");
  }
}

void row_factors(MarkerScaling& ms, const GenotypeStore& store, RowAdjustment adjustment) {
  const std::int32_t nloci = ms.nloci();
  // ls is the marker count rounded through single precision, which equals l for counts below 2^24.
  const double ls = static_cast<double>(static_cast<float>(nloci));
  const double l = static_cast<double>(nloci);
  std::vector<double> count_factor(store.nanimals), freq_factor(store.nanimals);
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    // Both factors are computed for every animal before the setting picks one: with 1000 markers
    // and 100 of them missing, the count factor is sqrt(1000 / 900), about 1.054, and the 2pq
    // factor likewise grows as animfreq approaches sum2pq.
    freq_factor[i] = std::sqrt(ms.sum2pq / (ms.sum2pq - ms.animfreq[i]));
    count_factor[i] = std::sqrt(ls / (l - ms.animnmk[i]));
  }
  ms.row_adjusted = adjustment != RowAdjustment::None && nloci >= 1;
  ms.rowfactor.assign(store.nanimals, 1.0);
  // Without adjustment every row factor stays 1 and no animal is checked.
  if (!ms.row_adjusted) return;
  const std::vector<double>& factor =
      adjustment == RowAdjustment::Missing2pq ? freq_factor : count_factor;
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    // An animal without any genotype has no row to adjust (its factor would divide by zero, or,
    // with the replaced 2pq of expected genotypes, scale a row of guesses).
    if (ms.animnmk[i] == l || !std::isfinite(factor[i]) || factor[i] <= 0.0) {
      degenerate("animal " + std::to_string(store.idnum[i]) + " has no genotype on any of the " +
                 std::to_string(nloci) + " used markers that carry information (missing: " +
                 std::to_string(static_cast<long long>(ms.animnmk[i])) +
                 "), so its row cannot be adjusted for missing genotypes; remove the animal or set "
                 "\"$ADJSCALEMISS\" 0");
    }
    ms.rowfactor[i] = factor[i];
  }
}

void scale_factors(MarkerScaling& ms, const MapTable& map, ScaleMethod method) {
  const std::int32_t nloci = ms.nloci();
  const double l = static_cast<double>(nloci);
  // The HalfLoci scale is 1 / sqrt(L / 2) computed in single precision and then widened: L = 50000
  // gives about 0.006325.
  const float half = 0.5f * static_cast<float>(nloci);
  const double method5 = static_cast<double>(1.0f / std::sqrt(half));
  for (std::int32_t j = 0; j < nloci; ++j) {
    switch (method) {
      case ScaleMethod::SumOf2pq:
        // Every column shares 1 / sqrt(sum2pq), which check_sum2pq has already found positive.
        ms.scale[j] = 1.0 / std::sqrt(ms.sum2pq);
        break;
      case ScaleMethod::Marker2pq:
        if (ms.freqtemp[j] == 0.0) {
          degenerate("marker " + map.mkname[ms.locus[j]] +
                     " has 2pq = 0 (one allele only), which \"$SCALEMETHOD\" 2 divides by; set "
                     "\"$MINMAF\" above 0 to drop such markers");
        }
        // Uses the column's own 2pq times the marker count: 2pq = 0.42 with L = 1000 gives 1 /
        // sqrt(420).
        ms.scale[j] = 1.0 / std::sqrt(ms.freqtemp[j] * l);
        break;
      case ScaleMethod::HalfLoci:
        ms.scale[j] = method5;
        break;
      case ScaleMethod::By2pqFactor:
        // The scale is the column's 2pq itself, including the datatype-3 replacement for 0.
        ms.scale[j] = ms.freqtemp[j];
        break;
    }
    // Weights are nonnegative after standardise_weights, so the root is defined: weight 1.5 and
    // scale 0.01 give about 0.01225.
    ms.colfactor[j] = std::sqrt(ms.wt[j]) * ms.scale[j];
  }
}

}  // namespace

MarkerScaling prepare_marker_matrix(const GenotypeStore& store, const AlleleTable& mfreq,
                                    const MapTable& map, const MarkerPlan& plan, Console& console) {
  MarkerScaling ms;
  // Columns are the used loci in ascending order, and column j reads locus ms.locus[j] of the
  // store.
  for (std::int32_t l = 0; l < mfreq.nloci0(); ++l) {
    if (mfreq.used[l] == 1) ms.locus.push_back(l);
  }
  const std::int32_t nloci = ms.nloci();
  if (nloci == 0) {
    degenerate("no marker is left after the minimum MAF (" + format_real(plan.minmaf) +
               ") and the map codes: G cannot be built; lower \"$MINMAF\" or check the map file");
  }
  // Every per-column vector is sized and zeroed here, before any helper writes to it by column
  // index.
  for (auto* v : {&ms.freqtemp, &ms.freqa2, &ms.wt, &ms.scale, &ms.colfactor, &ms.missing_value}) {
    v->assign(nloci, 0.0);
  }
  ms.centred.assign(4 * static_cast<std::size_t>(nloci), 0.0);
  ms.a1.assign(nloci, 0);
  ms.a2.assign(nloci, 0);
  // Per-animal sums start at zero, which the additive datatype-2 path of count_missing needs.
  ms.animnmk.assign(store.nanimals, 0.0);
  ms.animfreq.assign(store.nanimals, 0.0);

  std::vector<double> miss2pq(nloci);
  column_frequencies(ms, store, mfreq, plan.centring, miss2pq);
  count_missing(ms, store, miss2pq);
  // sum2pq adds freqtemp, so expected-genotype columns count with their replaced 2pq.
  for (std::int32_t j = 0; j < nloci; ++j) ms.sum2pq += ms.freqtemp[j];
  standardise_weights(ms, map);

  double total_missing = 0.0, total_reduction = 0.0;
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    total_missing += ms.animnmk[i];
    total_reduction += ms.animfreq[i];
  }
  // These per-animal averages go to the console only; nothing below reads them.
  const double n = static_cast<double>(store.nanimals);
  console.line(Record()
                   .text("average number of missing genotypes per individuals  ")
                   .real(total_missing / n));
  console.line(Record()
                   .text("Average reduction of sum2pq due to missing genotypes ")
                   .real(total_reduction / n));

  // Order matters here: sum2pq is checked before row_factors and scale_factors divide by it, and
  // scale_factors needs the weights standardised above.
  check_sum2pq(ms, plan.scale);
  row_factors(ms, store, plan.row_adjustment);
  scale_factors(ms, map, plan.scale);
  return ms;
}

void fill_m_block(const GenotypeStore& store, const MarkerScaling& ms, std::int32_t j0,
                  std::int32_t b, double* out) {
  // Datatypes 1 and 2 select their own routines, and any other value is read as genotype values,
  // as in the dispatchers below.
  switch (store.datatype) {
    case 1:
      return fill_block<1>(store, ms, j0, b, out);
    case 2:
      return fill_block<2>(store, ms, j0, b, out);
    default:
      return fill_block<3>(store, ms, j0, b, out);
  }
}

void fill_class_block(const GenotypeStore& store, const MarkerScaling& ms, std::int32_t j0,
                      std::int32_t b, std::int64_t i0, std::int64_t i1, std::uint8_t* out) {
  switch (store.datatype) {
    case 1:
      return fill_classes<1>(store, ms, j0, b, i0, i1, out);
    case 2:
      return fill_classes<2>(store, ms, j0, b, i0, i1, out);
    default:
      return fill_classes<3>(store, ms, j0, b, i0, i1, out);
  }
}

void fill_class_row(const GenotypeStore& store, const MarkerScaling& ms, std::int64_t i,
                    std::int32_t j0, std::int32_t b, std::uint8_t* out) {
  // out[jj] receives the class of column j0 + jj for animal i.
  const std::int32_t* locus = ms.locus.data() + j0;
  switch (store.datatype) {
    case 1: {
      const std::int8_t* row = store.code_row(i);
      for (std::int32_t jj = 0; jj < b; ++jj) {
        const std::int32_t l = locus[jj];
        out[jj] = static_cast<std::uint8_t>(
            allele_pair_class(row[2 * l], row[2 * l + 1], ms.a1[j0 + jj], ms.a2[j0 + jj]));
      }
      return;
    }
    case 2: {
      for (std::int32_t jj = 0; jj < b; ++jj) {
        out[jj] = static_cast<std::uint8_t>(store.class_at(i, locus[jj]));
      }
      return;
    }
    default: {
      const double* row = store.value_row(i);
      for (std::int32_t jj = 0; jj < b; ++jj) {
        const double x = row[locus[jj]];
        // Genotype values round to a class at 0.5 and 1.5: 0.4 gives 0, 1.2 gives 1 and 1.6 gives
        // 2.
        out[jj] = GenotypeStore::missing(x) ? kMissingClass : x < 0.5 ? 0 : x < 1.5 ? 1 : 2;
      }
    }
  }
}

void fill_m_rows_block(const GenotypeStore& store, const MarkerScaling& ms,
                       const std::vector<std::int64_t>& rows, std::int32_t j0, std::int32_t b,
                       double* out, std::int64_t ld) {
  // out must hold b columns spaced ld apart, each with room for every chosen row.
  switch (store.datatype) {
    case 1:
      return fill_rows_block<1>(store, ms, rows, j0, b, out, ld);
    case 2:
      return fill_rows_block<2>(store, ms, rows, j0, b, out, ld);
    default:
      return fill_rows_block<3>(store, ms, rows, j0, b, out, ld);
  }
}

void fill_m_row(const GenotypeStore& store, const MarkerScaling& ms, std::int64_t i, double* out) {
  switch (store.datatype) {
    case 1:
      return fill_row<1>(store, ms, i, out);
    case 2:
      return fill_row<2>(store, ms, i, out);
    default:
      return fill_row<3>(store, ms, i, out);
  }
}

}  // namespace gm
