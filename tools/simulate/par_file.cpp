/*
 * Writes the parameter file: each input and output file keyword on one line with its file name on
 * the next, then the %PARSTART line, then the numeric keywords with their values. The numeric list
 * starts with the layout taken from the options and the default output switches. Each --set entry
 * in opt.settings either replaces the value of a keyword already in the list, keeping its
 * position, or is appended in the order given.
 */
#include "par_file.hpp"

#include <utility>
#include <vector>

#include "text_file.hpp"

namespace gm::sim {

void write_par_file(const std::string& path, const Options& opt) {
  const std::pair<const char*, const char*> files[] = {
      {"$MAPFILE", FileNames::map},       {"$MARKERFILE", FileNames::marker},
      {"$IDFILE", FileNames::id},         {"$PEDIGREEFILE", FileNames::pedigree},
      {"$IDBASEFILE", FileNames::idbase}, {"$MAPBASEFILE", FileNames::mapbase},
      {"$GMATRIXFILE", "gmatrix.txt"},    {"$IGMATRIXFILE", "ginverse.txt"},
      {"$G_NXNFILE", "gmatrix_nxn.txt"},  {"$IG_NXNFILE", "ginverse_nxn.txt"},
      {"$AMATRIXFILE", "amatrix.txt"},    {"$AMATRIXFILE11", "amatrix11.txt"},
      {"$M_FILE", "mmatrix.txt"},
  };
  std::vector<std::pair<std::string, std::string>> numeric = {
      {"DATATYPE", integer_text(opt.datatype)},
      {"DELIMITER", opt.fixed ? "0" : "1"},
      {"NSKIP", integer_text(opt.nskip)},
      {"A1A1CODE", integer_text(opt.a1a1code)},
      {"MISSGENOTYPE", integer_text(opt.misscode)},
      {"OUT_GMATRIX", "1"},
      {"OUT_IGMATRIX", "1"},
      {"CAL_DET", "1"},
  };
  // If the same new key is set twice, the first is appended and the second then finds and replaces
  // it, so the later value wins on a single line.
  for (const auto& [key, value] : opt.settings) {
    bool replaced = false;
    for (auto& entry : numeric) {
      if (entry.first == key) {
        entry.second = value;
        replaced = true;
      }
    }
    if (!replaced) numeric.emplace_back(key, value);
  }

  TextFile file(path);
  for (const auto& [key, name] : files) {
    file.text(key);
    file.newline();
    file.text(name);
    file.newline();
  }
  file.text("%PARSTART\n");
  // Keywords are stored without "$", so it is added here for every numeric line.
  for (const auto& [key, value] : numeric) {
    file.text("$" + key);
    file.newline();
    file.text(value);
    file.newline();
  }
  file.close();
}

}  // namespace gm::sim
