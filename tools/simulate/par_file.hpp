// The parameter file par.dat that names the simulated files and sets the layout.
#pragma once

#include <string>

#include "options.hpp"

namespace gm::sim {

// Names of the files of a simulated data set, relative to the output directory.
struct FileNames {
  static constexpr const char* par = "par.dat";
  static constexpr const char* marker = "marker.dat";
  static constexpr const char* id = "id.dat";
  static constexpr const char* map = "map.dat";
  static constexpr const char* pedigree = "pedigree.dat";
  static constexpr const char* idbase = "idbase.dat";
  static constexpr const char* mapbase = "mapbase.dat";
  static constexpr const char* bed = "marker.bed";
  static constexpr const char* bim = "marker.bim";
  static constexpr const char* fam = "marker.fam";
};

// File section naming the inputs and every output file, the separator line, then the layout
// keywords, the default output switches and the --set keywords (a --set keyword replaces a
// default one in place). Each keyword stands on its own line, its value on the next.
void write_par_file(const std::string& path, const Options& opt);

}  // namespace gm::sim
