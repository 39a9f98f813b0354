// gmatrix-simulate: writes a simulated data set (pedigree, genotypes, ID, map, base-population and
// allele-frequency files, and the parameter file) for gmatrix. Self-contained: it uses the
// standard library only, so the data it makes do not depend on the code they are meant to test.
#include <cstdio>
#include <filesystem>
#include <string>

#include "genome.hpp"
#include "marker_file.hpp"
#include "options.hpp"
#include "par_file.hpp"
#include "pedigree.hpp"
#include "plink_files.hpp"
#include "side_files.hpp"

namespace gm::sim {
namespace {

// Writes every file of the data set into opt.out, then prints a one-line summary to standard
// output. founder_frequencies and simulate_genomes each seed their own Rng stream from opt.seed.
void run(const Options& opt) {
  std::error_code ec;
  // An existing directory is no error; a failure is reported through the error_code and turned
  // into a SimError naming the directory.
  std::filesystem::create_directories(opt.out, ec);
  if (ec) throw SimError("cannot create directory " + opt.out + ": " + ec.message());
  // Full path of a file name inside the output directory.
  const auto at = [&](const char* name) {
    return (std::filesystem::path(opt.out) / name).string();
  };

  const Pedigree ped = simulate_pedigree(opt);
  const std::vector<double> freq = founder_frequencies(opt);
  const std::vector<int> use = use_codes(opt, ped);
  {
    // The genomes live only in this block and are destroyed once the marker file and PLINK files
    // are written, so their storage of two haplotypes per animal is not held while the remaining
    // files are written.
    const Genomes genomes = simulate_genomes(ped, freq, opt);
    if (opt.plink) {
      // One record row per genotyped animal. write_marker_file fills it while writing the text
      // lines, so bed.write must come after it.
      BedRecords bed(static_cast<std::int64_t>(ped.genotyped.size()), opt.markers);
      write_marker_file(at(FileNames::marker), opt, ped, genomes, &bed);
      bed.write(at(FileNames::bed));
      write_bim_file(at(FileNames::bim), opt);
      write_fam_file(at(FileNames::fam), opt, ped);
    } else {
      write_marker_file(at(FileNames::marker), opt, ped, genomes);
    }
  }
  write_id_file(at(FileNames::id), opt, ped, use);
  write_map_file(at(FileNames::map), opt);
  write_pedigree_file(at(FileNames::pedigree), opt, ped);
  const std::int64_t nbase = write_base_file(at(FileNames::idbase), opt, ped, use);
  const std::int64_t nfreq = write_frequency_file(at(FileNames::mapbase), opt, freq);
  write_par_file(at(FileNames::par), opt);

  // The sum of the use codes is what the summary reports as the number of animals used.
  std::int64_t used = 0;
  for (const int u : use) used += u;
  // Each int64_t and size_t is cast to long long to match %lld.
  std::printf(
      "gmatrix-simulate: %s: %lld genotyped animals (%lld used) of %lld in the pedigree, %lld "
      "markers, data type %d, %s layout%s; %lld base animals, %lld allele frequencies\n",
      opt.out.c_str(), static_cast<long long>(ped.genotyped.size()), static_cast<long long>(used),
      static_cast<long long>(ped.animals.size()), static_cast<long long>(opt.markers), opt.datatype,
      writes_delimited(opt) ? "delimited" : "fixed-width",
      opt.plink ? ", and as marker.bed/.bim/.fam" : "", static_cast<long long>(nbase),
      static_cast<long long>(nfreq));
}

}  // namespace
}  // namespace gm::sim

// --help is answered before finish_options, so the help text is printed even when other options
// would fail its checks. SimError and any other std::exception end the run with a message on
// standard error and exit code 2.
int main(int argc, char** argv) {
  try {
    gm::sim::Options opt = gm::sim::parse_options(argc, argv);
    if (opt.help) {
      std::fputs(gm::sim::usage_text(), stdout);
      return 0;
    }
    // Checks the options and fills the defaults that depend on others; run needs both.
    gm::sim::finish_options(opt);
    gm::sim::run(opt);
    return 0;
  } catch (const gm::sim::SimError& e) {
    std::fprintf(stderr, "gmatrix-simulate: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gmatrix-simulate: %s\n", e.what());
    return 2;
  }
}
