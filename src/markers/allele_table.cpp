/*
 * Builds, per map marker, the two allele codes, their frequencies and a use flag from the genotype
 * store. Base-population rows or a user list can then overwrite the frequencies.
 * allele_frequencies starts every marker in use and picks one of three counting routines by the
 * store's datatype: allele codes, packed genotype classes or genotype values. It then turns
 * markers off by the MAF rule and the map codes and counts those left. base_rows,
 * base_population_frequencies and user_frequencies work on that table afterwards; each replaces a
 * marker's frequencies only with values strictly between 0 and 1, and none touches the use flags
 * or nloci.
 */
#include "markers/allele_table.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace gm {

namespace {

// Sizes every column to nloci0 with all markers in use and both frequencies 0 until a counting
// routine fills them; a1 and a2 are written for every marker, and allele-code data replaces them
// later.
AlleleTable empty_table(std::int32_t nloci0, double a1, double a2) {
  AlleleTable t;
  t.allele1.assign(nloci0, a1);
  t.allele2.assign(nloci0, a2);
  t.freq1.assign(nloci0, 0.0);
  t.freq2.assign(nloci0, 0.0);
  t.used.assign(nloci0, 1);
  return t;
}

// The frequencies are the shares of c1 and c2 in their sum, so callers pass counts with a positive
// sum: c1 = 30 and c2 = 10 give 0.75 and 0.25.
void set_frequencies(AlleleTable& t, std::int32_t l, double c1, double c2) {
  t.freq1[l] = c1 / (c1 + c2);
  t.freq2[l] = c2 / (c1 + c2);
}

// Allele codes: allele 1 is the smallest nonzero code of the marker, allele 2 the largest; copies
// of a third code count for neither.
void allele_code_frequencies(AlleleTable& t, const GenotypeStore& store) {
  // First pass: a row holds two code columns per locus, 2l and 2l+1, and this finds the smallest
  // and largest nonzero code of each column over all animals; seen marks the columns with any
  // nonzero code, since the starting values 127 and -128 mean nothing on their own.
  const std::int64_t width = store.width;
  std::vector<std::int8_t> mn(width, 127), mx(width, -128);
  std::vector<std::uint8_t> seen(width, 0);
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    const std::int8_t* row = store.code_row(i);
    for (std::int64_t c = 0; c < width; ++c) {
      const std::int8_t v = row[c];
      if (v == 0) continue;
      seen[c] = 1;
      mn[c] = std::min(mn[c], v);
      mx[c] = std::max(mx[c], v);
    }
  }
  const std::int32_t nloci0 = store.nloci0;
  std::vector<std::int8_t> lo(nloci0, 0), hi(nloci0, 0);
  for (std::int32_t l = 0; l < nloci0; ++l) {
    const std::int64_t c0 = 2 * l, c1 = 2 * l + 1;
    // The two columns of a locus are merged, and a column without codes borrows its partner's
    // value so that its starting value never wins; a locus with no code at all keeps lo = hi = 0.
    if (seen[c0] || seen[c1]) {
      lo[l] = std::min(seen[c0] ? mn[c0] : mn[c1], seen[c1] ? mn[c1] : mn[c0]);
      hi[l] = std::max(seen[c0] ? mx[c0] : mx[c1], seen[c1] ? mx[c1] : mx[c0]);
    }
  }
  // Second pass counts the copies equal to lo and to hi: with codes 1, 2 and 3 at a locus, lo = 1
  // and hi = 3, and the copies of 2 add to neither count.
  std::vector<std::int64_t> n1(nloci0, 0), n2(nloci0, 0);
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    const std::int8_t* row = store.code_row(i);
    for (std::int32_t l = 0; l < nloci0; ++l) {
      const std::int8_t u = row[2 * l], v = row[2 * l + 1];
      n1[l] += (u == lo[l]) + (v == lo[l]);
      n2[l] += (u == hi[l]) + (v == hi[l]);
    }
  }
  for (std::int32_t l = 0; l < nloci0; ++l) {
    t.allele1[l] = lo[l];
    t.allele2[l] = hi[l];
    if (lo[l] == hi[l]) {  // one allele only, or no allele at all
      t.freq1[l] = 1.0;
      t.freq2[l] = 0.0;
    } else {
      // lo differs from hi only when both codes occur, so n1 and n2 are both positive here.
      set_frequencies(t, l, static_cast<double>(n1[l]), static_cast<double>(n2[l]));
    }
  }
}

void genotype_code_frequencies(AlleleTable& t, const GenotypeStore& store) {
  const std::int32_t nloci0 = store.nloci0;
  std::vector<std::int64_t> sum(nloci0, 0), count(nloci0, 0);
#pragma omp parallel for schedule(dynamic, 256)
  // Each locus writes only its own slots of sum and count, so the loop runs in parallel without a
  // lock.
  for (std::int32_t l = 0; l < nloci0; ++l) {
    const packed::ClassCounts c = packed::count(store.column(l), store.nanimals);
    // Copies of allele 2 are one per class-1 animal and two per class-2 animal, and count leaves
    // out missing genotypes: 8 genotyped animals, 3 of class 1 and 2 of class 2, give sum = 7 and
    // p = 7 / 16.
    sum[l] = c.one + 2 * c.two;
    count[l] = store.nanimals - c.missing;
  }
  for (std::int32_t l = 0; l < nloci0; ++l) {
    // A locus without any genotype gets freq1 = 1 and keeps its use flag here.
    if (count[l] == 0) {
      t.freq1[l] = 1.0;
      t.freq2[l] = 0.0;
    } else {
      const double p = static_cast<double>(sum[l]) / (2.0 * static_cast<double>(count[l]));
      t.freq2[l] = p;
      t.freq1[l] = 1.0 - p;
    }
  }
}

void expected_genotype_frequencies(AlleleTable& t, const GenotypeStore& store) {
  const std::int32_t nloci0 = store.nloci0;
  std::vector<double> sum(nloci0, 0.0);
  std::vector<std::int64_t> count(nloci0, 0);
  // Goes row by row and skips missing values; p is the mean value halved, since a value counts
  // copies of allele 2.
  for (std::int64_t i = 0; i < store.nanimals; ++i) {
    const double* row = store.value_row(i);
    for (std::int32_t l = 0; l < nloci0; ++l) {
      if (GenotypeStore::missing(row[l])) continue;
      sum[l] += row[l];
      ++count[l];
    }
  }
  for (std::int32_t l = 0; l < nloci0; ++l) {
    if (count[l] == 0) {  // no value at all: the marker cannot be used
      t.freq1[l] = 1.0;
      t.freq2[l] = 0.0;
      t.used[l] = 0;
    } else {
      const double p = sum[l] / (2.0 * static_cast<double>(count[l]));
      t.freq2[l] = p;
      t.freq1[l] = 1.0 - p;
    }
  }
}

}  // namespace

AlleleTable allele_frequencies(const GenotypeStore& store, const MapTable& map, double minmaf) {
  const std::int32_t nloci0 = store.nloci0;
  // Allele-code data starts with codes 0 and 0, which allele_code_frequencies replaces; the other
  // datatypes keep 1 and 2.
  AlleleTable t =
      store.datatype == 1 ? empty_table(nloci0, 0.0, 0.0) : empty_table(nloci0, 1.0, 2.0);
  if (store.datatype == 1) allele_code_frequencies(t, store);
  if (store.datatype == 2) genotype_code_frequencies(t, store);
  if (store.datatype == 3) expected_genotype_frequencies(t, store);
  for (std::int32_t l = 0; l < nloci0; ++l) {
    // A marker whose minor-allele frequency equals the minimum stays in use.
    if (minmaf > t.freq1[l] || minmaf > t.freq2[l]) t.used[l] = 0;
    // A map code of 0 can drop only markers within the map's length; markers past it keep their
    // flag.
    if (l < map.nloci0() && map.mapcode[l] == 0) t.used[l] = 0;
  }
  t.nloci = static_cast<std::int32_t>(std::count(t.used.begin(), t.used.end(), std::uint8_t{1}));
  return t;
}

std::vector<std::int64_t> base_rows(const std::vector<std::int64_t>& idnum,
                                    const std::vector<std::int64_t>& idbase) {
  // emplace keeps the first row of an ID that repeats, so a later row with the same ID is never
  // chosen.
  std::unordered_map<std::int64_t, std::int64_t> first_row;
  first_row.reserve(idnum.size());
  for (std::size_t i = 0; i < idnum.size(); ++i)
    first_row.emplace(idnum[i], static_cast<std::int64_t>(i));
  // The per-row flags let an ID listed twice add one row and make the rows come out ascending
  // whatever the order of idbase.
  std::vector<std::uint8_t> is_base(idnum.size(), 0);
  for (const std::int64_t id : idbase) {
    const auto it = first_row.find(id);
    if (it != first_row.end()) is_base[static_cast<std::size_t>(it->second)] = 1;
  }
  std::vector<std::int64_t> rows;
  for (std::size_t i = 0; i < is_base.size(); ++i) {
    if (is_base[i]) rows.push_back(static_cast<std::int64_t>(i));
  }
  return rows;
}

void base_population_frequencies(AlleleTable& t, const GenotypeStore& store,
                                 const std::vector<std::int64_t>& rows, std::int64_t nbase) {
  const std::int32_t nloci0 = store.nloci0;
  for (std::int32_t l = 0; l < nloci0; ++l) {
    if (store.datatype == 1) {
      const auto a1 = static_cast<std::int8_t>(t.allele1[l]);
      const auto a2 = static_cast<std::int8_t>(t.allele2[l]);
      std::int64_t c1 = 0, c2 = 0;
      for (const std::int64_t i : rows) {
        const std::int8_t* row = store.code_row(i);
        for (const std::int8_t v : {row[2 * l], row[2 * l + 1]}) {
          c1 += v == a1;  // a code equal to both alleles counts for both
          c2 += v == a2;
        }
      }
      // The frequencies stay as they were when either allele is absent from the base rows, or when
      // both counts equal 2 x nbase, which with one code shared by both alleles means every copy
      // matched it.
      if ((c1 == 2 * nbase && c2 == c1) || c1 == 0 || c2 == 0) continue;
      set_frequencies(t, l, static_cast<double>(c1), static_cast<double>(c2));
    } else if (store.datatype == 2) {
      std::int64_t c1 = 0, c2 = 0;
      for (const std::int64_t i : rows) {
        const int g = store.class_at(i, l);
        if (g == GenotypeStore::kPackedMissing) continue;  // a missing genotype adds nothing
        // Class g gives g copies of allele 2 and 2 - g of allele 1; the frequencies change only
        // when both alleles occur among the base rows.
        c1 += 2 - g;
        c2 += g;
      }
      if (c1 > 0 && c2 > 0) set_frequencies(t, l, static_cast<double>(c1), static_cast<double>(c2));
    } else {
      // For genotype values, p is the mean present value halved; p of exactly 0 or 1, or no
      // present value, leaves the frequencies taken from all animals.
      double s = 0.0;
      std::int64_t n = 0;
      for (const std::int64_t i : rows) {
        const double x = store.value_row(i)[l];
        if (GenotypeStore::missing(x)) continue;
        s += x;
        ++n;
      }
      if (n == 0) continue;
      const double p = s / (2.0 * static_cast<double>(n));
      if (p > 0.0 && p < 1.0) {
        t.freq1[l] = 1.0 - p;
        t.freq2[l] = p;
      }
    }
  }
}

std::int32_t user_frequencies(AlleleTable& t, const MapTable& map, const UserFreqs& user) {
  std::int32_t matched = 0;
  // The keys are views of the names in user, which outlives this map within the call; emplace
  // keeps the first entry of a repeated name.
  std::unordered_map<std::string_view, std::size_t> first_entry;
  first_entry.reserve(user.mkbase.size());
  for (std::size_t j = 0; j < user.mkbase.size(); ++j) first_entry.emplace(user.mkbase[j], j);
  // Only markers present in both the map and the table are looked up.
  for (std::int32_t l = 0; l < map.nloci0() && l < t.nloci0(); ++l) {
    const auto it = first_entry.find(map.mkname[l]);
    if (it == first_entry.end()) continue;
    const double f = user.freqbase[it->second];
    if (f > 0.0 && f < 1.0) {  // the first entry decides even when it is out of range
      t.freq2[l] = f;
      t.freq1[l] = 1.0 - f;
      // A marker out of use still takes the frequency but is not counted.
      matched += t.used[l] == 1;
    }
  }
  return matched;
}

}  // namespace gm
