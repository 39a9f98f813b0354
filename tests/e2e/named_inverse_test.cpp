// The sparse A-inverse and H-inverse files with "$OUT_IDS" 1: a pedigree in original IDs names
// the rows and columns by its own IDs, right-justified as the triangular files lay out names; a
// pedigree in new IDs keeps its numbers. Each named file is checked against the numbered file of
// a run with "$OUT_IDS" 0, every number taken through the run's pedigree ID map, so that a row
// named by the wrong animal or a value moved to another line fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"

namespace gm::e2e {
namespace {

std::string example_input(const std::string& name) {
  return read_file(test_data("../../examples/" + name));
}

// The example's .bed with its pedigree in original IDs (par-single-step.dat, H-inverse asked).
void pedigree_in_original_ids(const Workdir& dir) {
  for (const char* name :
       {"par-single-step.dat", "pedigree-ids.dat", "marker.bed", "marker.bim", "marker.fam"}) {
    dir.write(name, example_input(name));
  }
}

// The example's text genotypes with its new-ID pedigree.
void pedigree_in_new_ids(const Workdir& dir) {
  for (const char* name : {"par.dat", "id.dat", "marker.dat", "map.dat", "pedigree.dat",
                           "idbase.dat", "mapbase.dat"}) {
    dir.write(name, example_input(name));
  }
}

// The number -> original ID of a pedigree map file ("id number genotyped" lines after a header).
std::map<std::string, std::string> numbers_to_original_ids(const std::string& text) {
  const std::vector<std::string> t = tokens(text);
  std::map<std::string, std::string> ids;
  for (std::size_t k = 3; k + 2 < t.size(); k += 3) ids[t[k + 1]] = t[k];
  return ids;
}

// The numbered sparse file with each "row column value" line's numbers replaced by their original
// IDs, each right-justified in 22 columns or one more than the longest ID.
std::string named_through_map(const std::string& numbered,
                              const std::map<std::string, std::string>& ids) {
  std::size_t width = 22;
  for (const auto& [number, id] : ids) width = std::max(width, id.size() + 1);
  const auto field = [&](const std::string& id) {
    return std::string(width - id.size(), ' ') + id;
  };
  std::istringstream in(numbered);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("!")) {
      text += line + "\n";
      continue;
    }
    std::istringstream items(line);
    std::string row, col, value;
    items >> row >> col >> value;
    text += field(ids.at(row)) + field(ids.at(col)) + " " + value + "\n";
  }
  return text;
}

struct NamedFileCase {
  const char* name;
  void (*prepare)(const Workdir&);
  std::string args;  // before "--set OUT_IDS=..." and the parameter file
  const char* parfile;
  const char* file;  // the sparse file compared
  bool renamed;      // false: the named file is the numbered one
};

const NamedFileCase kNamedFileCases[] = {
    {"A-inverse, whole run", pedigree_in_original_ids, "--set OUT_AINVERSE=1",
     "par-single-step.dat", "ainverse.txt", true},
    {"H-inverse, whole run", pedigree_in_original_ids, "", "par-single-step.dat", "hinverse.txt",
     true},
    // A part writes the whole A-inverse under its own suffix.
    {"A-inverse, a part of a split run", pedigree_in_original_ids,
     "--set OUT_AINVERSE=1 --set OUT_HINVERSE=0 --set OUT_GMATRIX=1 --set GMATRIXFILE=g.txt "
     "--part 1/2",
     "par-single-step.dat", "ainverse.txt.part_2_1", true},
    {"A-inverse of a pedigree in new IDs", pedigree_in_new_ids, "--set OUT_AINVERSE=1", "par.dat",
     "ainverse.txt", false},
};

TEST(NamedInverseFiles, AreTheNumberedFilesThroughThePedigreeMap) {
  for (const NamedFileCase& c : kNamedFileCases) {
    SCOPED_TRACE(c.name);
    Workdir by_number, by_name;
    c.prepare(by_number);
    c.prepare(by_name);
    const RunResult r0 = by_number.run(c.args + " --set OUT_IDS=0 " + c.parfile);
    ASSERT_EQ(r0.exit_code, 0) << r0.log;
    const RunResult r1 = by_name.run(c.args + " --set OUT_IDS=1 " + c.parfile);
    ASSERT_EQ(r1.exit_code, 0) << r1.log;
    const std::string numbered = by_number.read(c.file);
    ASSERT_NE(numbered.find('\n'), std::string::npos);
    if (!c.renamed) {
      EXPECT_EQ(by_name.read(c.file), numbered);
      continue;
    }
    const std::string map_file =
        by_name.exists("pedigree_map.txt") ? "pedigree_map.txt" : "pedigree_map.txt.part_2_1";
    EXPECT_EQ(by_name.read(c.file),
              named_through_map(numbered, numbers_to_original_ids(by_name.read(map_file))));
  }
}

}  // namespace
}  // namespace gm::e2e
