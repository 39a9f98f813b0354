// The quality-control filters, right after the genotypes are read: markers by call rate and by
// the Hardy-Weinberg exact test, then animals by call rate over the markers left. A removed marker
// is excluded as the map's code 0 excludes it, so the allele frequencies, M, G and every later
// count leave it out; a removed animal is no longer a used animal, as if the ID file gave it use
// code 0.

#include <algorithm>
#include <cmath>
#include <string>

#include "app/phases/qc_phase.hpp"
#include "qc/filter_stats.hpp"
#include "qc/qc_text.hpp"
#include "support/error.hpp"
#include "support/padded.hpp"

namespace gm {

namespace {

// Pads the label to 60 characters so that the counts of all filters line up in one column of the
// log.
void log_removed(Console& console, const std::string& label, std::int64_t removed) {
  console.line(Record().text(padded(label, 60)).i32(static_cast<std::int32_t>(removed)));
}

// Counts only the entries equal to 1. The keep flags here are only ever 0 or 1.
std::int64_t count_set(const std::vector<std::uint8_t>& flags) {
  return std::count(flags.begin(), flags.end(), std::uint8_t{1});
}

// Drops the rows whose keep flag is 0 from the store and from every list of used animals.
void remove_animals(RunState& st, const std::vector<std::uint8_t>& keep) {
  // Compacts the store first, then copies its IDs, so that idnum lists the same kept rows in the
  // same order as the store.
  keep_rows(st.store, keep);
  st.idnum = st.store.idnum;
  AnimalIds& ids = st.ids;
  std::vector<std::int64_t> idused;
  std::vector<std::string> idori, family, names;
  std::size_t row = 0;
  // Walks every animal of the ID file, but advances row only for used ones. keep[row] therefore
  // matches the store's row only if the used animals come in store order.
  for (std::size_t k = 0; k < ids.idcode.size(); ++k) {
    if (!ids.used(static_cast<std::int64_t>(k))) continue;
    if (keep[row]) {
      idused.push_back(ids.idused[row]);
      idori.push_back(std::move(st.idori[row]));
      // Family and names are empty when the run has none. They then stay empty rather than growing
      // out of step with idori.
      if (!st.family.empty()) family.push_back(std::move(st.family[row]));
      if (!st.names.empty()) names.push_back(std::move(st.names[row]));
    } else {
      // A use code of 0 makes ids.used false, so later phases treat this animal as one the ID file
      // left out.
      ids.idcode[k] = 0;
    }
    ++row;
  }
  ids.idused = std::move(idused);
  st.idori = std::move(idori);
  st.family = std::move(family);
  st.names = std::move(names);
}

// Call rate runs first, then HWE. Each skips markers already dropped, so a marker is listed and
// counted by at most one filter.
void marker_filters(RunState& st, std::vector<std::uint8_t>& kept, Console& console) {
  const QcPlan& q = st.plan.qc;
  const FilterStats& fs = st.qc.stats;
  // Counted before any filter, so the error below reports how many markers were in use at the
  // start.
  const std::int64_t in_use = count_set(kept);
  const auto nloci0 = static_cast<std::int32_t>(kept.size());
  auto filter = [&](double limit, const std::vector<double>& stat, const char* reason) {
    std::int64_t removed = 0;
    for (std::int32_t l = 0; l < nloci0; ++l) {
      // The negated comparison keeps a marker whose statistic is NaN, such as one the map
      // excludes, instead of removing it.
      if (!kept[l] || !(stat[l] < limit)) continue;
      kept[l] = 0;
      // The store may hold more markers than the map. Those beyond the map have no map code to
      // clear and are listed with an empty name.
      if (l < st.map.nloci0()) st.map.mapcode[l] = 0;
      st.qc.removed_markers.push_back(
          {.locus = l,
           .name = l < st.map.nloci0() ? st.map.mkname[l] : std::string(),
           .reason = reason,
           .statistic = stat[l]});
      ++removed;
    }
    return removed;
  };
  std::string detail;
  if (q.mincall_marker > 0) {
    const std::int64_t removed = filter(q.mincall_marker, fs.marker_call_rate, "call rate");
    st.qc.counts.push_back(
        {.filter = "marker call rate", .limit = q.mincall_marker, .removed = removed});
    const std::string limit = limit_text(q.mincall_marker);
    log_removed(console, "markers removed by call rate below " + limit, removed);
    detail +=
        std::to_string(removed) + " with a call rate below " + limit + " (\"$MINCALLMARKER\")";
  }
  if (q.minhwe_p > 0) {
    const std::int64_t removed = filter(q.minhwe_p, fs.marker_hwe_p, "HWE");
    st.qc.counts.push_back({.filter = "Hardy-Weinberg test",
                            .limit = q.minhwe_p,
                            .removed = removed,
                            .p_value = true});
    const std::string limit = limit_text(q.minhwe_p);
    log_removed(console, "markers removed by Hardy-Weinberg p below " + limit, removed);
    if (!detail.empty()) detail += " and then ";
    detail += std::to_string(removed) + " with a Hardy-Weinberg exact test p-value below " + limit +
              " (\"$MINHWEP\")";
  }
  // Fails only when markers were in use and none survive. For example, with 500 in use, 300
  // removed by call rate and 200 by HWE, the message reads "of the 500 markers in use, 300 with a
  // call rate below … and then 200 with …".
  if (in_use > 0 && count_set(kept) == 0) {
    throw Error(ErrorKind::Inconsistent, "the marker filters leave no marker: of the " +
                                             std::to_string(in_use) + " markers in use, " + detail +
                                             "; lower the limits");
  }
}

void animal_filter(RunState& st, const std::vector<std::uint8_t>& kept, Console& console) {
  const double limit = st.plan.qc.mincall_animal;
  const FilterStats& fs = st.qc.stats;
  const std::int64_t n = st.store.nanimals;
  std::vector<std::uint8_t> keep(static_cast<std::size_t>(n), 1);
  std::int64_t removed = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const auto r = static_cast<std::size_t>(i);
    // An animal whose call rate is NaN is kept, because NaN < limit is false.
    if (!(fs.animal_call_rate[r] < limit)) continue;
    keep[r] = 0;
    st.qc.removed_animals.push_back({.idori = fs.animal_idori[r],
                                     .idnew = fs.animal_idnew[r],
                                     .reason = "call rate",
                                     .statistic = fs.animal_call_rate[r]});
    ++removed;
  }
  st.qc.counts.push_back({.filter = "animal call rate", .limit = limit, .removed = removed});
  log_removed(console, "animals removed by call rate below " + limit_text(limit), removed);
  // The count in this message is of the markers left after the marker filters, since kept already
  // reflects them.
  if (removed == n) {
    throw Error(ErrorKind::Inconsistent,
                "the animal filter leaves no animal: all " + std::to_string(n) +
                    " used animals are genotyped at less than " + limit_text(limit) + " of the " +
                    std::to_string(count_set(kept)) +
                    " markers left (\"$MINCALLANIMAL\"); lower the limit");
  }
  // The store and ID lists are rebuilt only when at least one animal fails.
  if (removed > 0) remove_animals(st, keep);
}

}  // namespace

void qc_filter_step(RunState& st, Console& console) {
  const GenotypeStore& store = st.store;
  const std::int32_t nloci0 = store.nloci0;
  // The markers the map leaves in use.
  std::vector<std::uint8_t> kept(static_cast<std::size_t>(nloci0), 1);
  // Only the map's own markers can be excluded by a code of 0. Markers past the end of the map
  // start as kept.
  for (std::int32_t l = 0; l < nloci0 && l < st.map.nloci0(); ++l) {
    if (st.map.mapcode[l] == 0) kept[l] = 0;
  }
  FilterStats& fs = st.qc.stats;
  MarkerStats ms = marker_stats(store, kept);
  fs.marker_call_rate = std::move(ms.call_rate);
  fs.marker_hwe_p = std::move(ms.hwe_p);
  fs.marker_hwe_log10_p = std::move(ms.hwe_log10_p);
  marker_filters(st, kept, console);
  // Animal call rates are taken over the markers the marker filters left, so they must follow
  // marker_filters.
  fs.animal_call_rate = animal_call_rates(store, kept);
  // Snapshots the IDs before any animal is removed. The per-animal statistics stay indexed by the
  // pre-filter rows, which animal_filter reads by r.
  fs.animal_idori = st.idori;
  fs.animal_idnew = st.idnum;
  // The call-rate statistics are recorded even when the animal filter is off.
  if (st.plan.qc.mincall_animal > 0) animal_filter(st, kept, console);
}

namespace {

// Markers the map excludes have no call rate, and no minor allele frequency either.
bool in_map(const FilterStats& fs, std::int32_t l) {
  // A marker outside the statistics, or with a NaN call rate, counts as not in the map.
  return static_cast<std::size_t>(l) < fs.marker_call_rate.size() &&
         !std::isnan(fs.marker_call_rate[l]);
}

}  // namespace

void qc_maf_step(RunState& st, Console& console) {
  const FilterStats& fs = st.qc.stats;
  const AlleleTable& t = st.mfreq;
  const double minmaf = st.plan.markers.minmaf;
  std::int64_t removed = 0;
  for (std::int32_t l = 0; l < t.nloci0(); ++l) {
    const bool filtered = l < st.map.nloci0() && st.map.mapcode[l] == 0;
    // Skips markers already listed by the earlier filters, since their map code is now 0. What
    // remains is a marker the allele table left unused, which is attributed to the MAF rule.
    if (!in_map(fs, l) || t.used[l] || filtered) continue;
    st.qc.removed_markers.push_back({.locus = l,
                                     .name = l < st.map.nloci0() ? st.map.mkname[l] : std::string(),
                                     .reason = "MAF",
                                     .statistic = std::min(t.freq1[l], t.freq2[l])});
    ++removed;
  }
  // A count line is added even when nothing is removed, so the report always lists this filter.
  st.qc.counts.push_back({.filter = "minor allele frequency", .limit = minmaf, .removed = removed});
  log_removed(console, "markers removed by minor allele frequency below " + limit_text(minmaf),
              removed);
}

void qc_marker_maf(RunState& st) {
  FilterStats& fs = st.qc.stats;
  const AlleleTable& t = st.mfreq;
  // Every marker starts as not computed. Only markers in the map and not filtered receive the
  // smaller of their two allele frequencies.
  fs.marker_maf.assign(static_cast<std::size_t>(t.nloci0()), kNotComputed);
  for (std::int32_t l = 0; l < t.nloci0(); ++l) {
    // Markers the filters removed (their map code set to 0) are left out, as G leaves them.
    const bool filtered = l < st.map.nloci0() && st.map.mapcode[l] == 0;
    if (in_map(fs, l) && !filtered) fs.marker_maf[l] = std::min(t.freq1[l], t.freq2[l]);
  }
}

}  // namespace gm
