/*
 * Writes the side files of a data set: the ID file, the map, the pedigree, the base-animal list
 * and the allele-frequency file. Each file that needs random choices draws from its own stream of
 * opt.seed, so options of one file leave the others unchanged. use_codes is computed once and
 * passed to both write_id_file and write_base_file, so they agree on which genotyped animals are
 * unused. Its codes follow ped.genotyped, indexed the same way.
 */
#include "side_files.hpp"

#include <cmath>

#include "names.hpp"
#include "random.hpp"
#include "text_file.hpp"

namespace gm::sim {

namespace {

// A weight in thousandths as a short decimal: 1000 -> "1.0", 750 -> "0.75", 1234 -> "1.234".
std::string weight_text(std::int64_t thousandths) {
  // The trim keeps the digit right after the point, so whole numbers end in ".0".
  std::string s = fixed_point_text(thousandths, 3);
  while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

}  // namespace

std::vector<int> use_codes(const Options& opt, const Pedigree& ped) {
  Rng rng(opt.seed, Stream::ids);
  std::vector<int> use(ped.genotyped.size(), 1);
  // One draw per genotyped animal in genotyped order; with --unused 0 the threshold is 0 and every
  // code is 1.
  for (int& u : use) u = rng.chance(opt.unused) ? 0 : 1;
  return use;
}

void write_id_file(const std::string& path, const Options& opt, const Pedigree& ped,
                   const std::vector<int>& use) {
  TextFile file(path);
  auto line = [&](std::int64_t index, int code) {
    file.text(marker_file_id(opt, index));
    file.text(" ");
    file.integer(new_id(opt, index));
    file.text(" ");
    file.integer(code);
    file.newline();
  };
  // Walks all pedigree animals and merges in the increasing genotyped list through g, so genotyped
  // animals keep their use code and the others get 1.
  if (opt.herd) {
    std::size_t g = 0;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(ped.animals.size()); ++i) {
      const bool genotyped = g < ped.genotyped.size() && ped.genotyped[g] == i;
      line(i, genotyped ? use[g] : 1);
      if (genotyped) ++g;
    }
  } else {
    for (std::size_t g = 0; g < ped.genotyped.size(); ++g) line(ped.genotyped[g], use[g]);
  }
  file.close();
}

void write_map_file(const std::string& path, const Options& opt) {
  Rng rng(opt.seed, Stream::map);
  TextFile file(path);
  for (std::int64_t l = 0; l < opt.markers; ++l) {
    // Three draws per marker whatever the options, so --weights leaves the map codes unchanged.
    const bool excluded = rng.chance(opt.map_exclude);
    // Only when --weights is on does the first draw mark a marker (about one in five) as weighted.
    const bool weighted = rng.chance(0.2) && opt.weights;
    // Thousandths 200 to 3000, so weights run from 0.2 to 3.0.
    const auto weight = static_cast<std::int64_t>(200 + rng.below(2801));
    file.text(marker_name(opt, l));
    file.text(excluded ? " 0 " : " 1 ");
    file.text(weighted ? weight_text(weight) : "1.0");
    file.newline();
  }
  file.close();
}

void write_pedigree_file(const std::string& path, const Options& opt, const Pedigree& ped) {
  TextFile file(path);
  // Unknown parents are written as 0; known ones by their new IDs.
  auto parent = [&](std::int64_t p) { return p == kUnknown ? 0 : new_id(opt, p); };
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(ped.animals.size()); ++i) {
    const Animal& a = ped.animals[static_cast<std::size_t>(i)];
    file.integer(new_id(opt, i));
    file.text(" ");
    file.integer(parent(a.sire));
    file.text(" ");
    file.integer(parent(a.dam));
    file.newline();
  }
  file.close();
}

// Lists the used genotyped animals of the first generation that holds any, and returns their
// count; with no used animal the file is empty and the count is 0.
std::int64_t write_base_file(const std::string& path, const Options& opt, const Pedigree& ped,
                             const std::vector<int>& use) {
  TextFile file(path);
  std::int64_t count = 0;
  std::int64_t base_generation = -1;
  for (std::size_t g = 0; g < ped.genotyped.size(); ++g) {
    if (use[g] == 0) continue;
    const std::int64_t i = ped.genotyped[g];
    const std::int64_t gen = ped.animals[static_cast<std::size_t>(i)].generation;
    if (base_generation < 0) base_generation = gen;
    if (gen != base_generation)
      break;  // genotyped animals are in pedigree, hence generation, order
    file.integer(new_id(opt, i));
    file.newline();
    ++count;
  }
  file.close();
  return count;
}

std::int64_t write_frequency_file(const std::string& path, const Options& opt,
                                  const std::vector<double>& freq) {
  Rng rng(opt.seed, Stream::freqfile);
  TextFile file(path);
  std::int64_t count = 0;
  for (std::int64_t l = 0; l < opt.markers; ++l) {
    if (!rng.chance(opt.freq_share)) continue;
    file.text(marker_name(opt, l));
    file.text(" ");
    // Rounded to millionths: 0.1234567 gives 123457, written with six decimals.
    file.fixed_point(std::llround(freq[static_cast<std::size_t>(l)] * 1e6), 6);
    file.newline();
    ++count;
  }
  file.close();
  return count;
}

}  // namespace gm::sim
