// Command-line options of the data simulator, their defaults and their checks.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace gm::sim {

// Any fault of the simulator (bad option, file that cannot be written): main prints the message and
// exits with status 2.
class SimError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Selection { last, random };
enum class FreqDist { u_shaped, uniform };

struct Options {
  // Population and pedigree.
  std::int64_t animals = 100;       // genotyped animals (lines of the marker file)
  std::int64_t generations = 4;     // offspring generations after the founders
  std::int64_t founders = 0;        // 0: as many as one generation
  std::int64_t per_generation = 0;  // 0: animals / generations, rounded up
  double unknown_parent = 0.05;     // share of parents written as unknown (0)
  double overlap = 0.2;             // share of parents taken from two generations back
  double sire_share = 0.25;         // share of the males of a generation used as sires
  Selection select = Selection::last;
  std::int64_t first_id = 1001;  // new ID of the first pedigree animal

  // Markers and genotypes.
  std::int64_t markers = 1000;
  FreqDist freq_dist = FreqDist::u_shaped;
  double monomorphic = 0.02;  // share of markers fixed in the founders
  double rare = 0.03;         // share of markers with a minor allele below 0.4 %
  double missing = 0.01;      // share of missing genotypes
  double dosage = 0.25;       // data type 3: share of values that are not whole numbers

  // Marker-file layout.
  int datatype = 2;
  bool fixed = false;
  bool commas = false;
  std::int64_t nskip = 0;
  int a1a1code = 0;
  int misscode = 9;
  std::string id_prefix = "ANIM";
  std::int64_t id_width = 0;  // fixed layout: width of the ID field, 0 = narrowest possible
  bool plink = false;         // also marker.bed/.bim/.fam with the same genotypes

  // ID, map and allele-frequency files.
  double unused = 0.0;  // share of genotyped animals given use code 0
  bool herd = false;    // list the pedigree animals without genotypes in the ID file too
  double map_exclude = 0.01;
  bool weights = false;
  double freq_share = 0.5;  // share of markers listed in the allele-frequency file

  // Parameter file: numeric keywords (without "$") and their values as typed.
  std::vector<std::pair<std::string, std::string>> settings;

  std::uint64_t seed = 1;
  std::string out = ".";
  bool help = false;
};

// Parses argv (options as "--name value" or "--name=value"); throws SimError on a bad option.
Options parse_options(int argc, const char* const* argv);

// Checks ranges and combinations and fills the automatic sizes; throws SimError naming the option.
void finish_options(Options& opt);

// Number of animals in the pedigree for the finished options.
std::int64_t pedigree_size(const Options& opt);

const char* usage_text();

}  // namespace gm::sim
