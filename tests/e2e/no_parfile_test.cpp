// "--no-parfile": a job given by "--set" options alone, with no parameter file in the directory,
// gives the files and log of the same job given by its parameter file, but for the echo lines of
// the command line, and a message about the settings names the command line where it names the
// parameter file otherwise (a parameter file beside the option: command_line_test.cpp).

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"

namespace gm::e2e {
namespace {

// The log without the echo lines of the command line, the timing values masked; without a part's
// fingerprint too, which holds those lines (parts of the two command lines do not mix).
std::string log_without_command_line(const std::string& log) {
  std::istringstream in(mask_timings(log));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(" Command line") && !line.starts_with(" Part fingerprint:")) {
      text += line + "\n";
    }
  }
  return text;
}

void small_job_with_a_pedigree(const Workdir& dir) {
  dir.copy_fixture("e2e/small");
  dir.write("par.dat",
            "$MARKERFILE\nmarker.dat\n$IDFILE\nid.dat\n$MAPFILE\nmap.dat\n"
            "$PEDIGREEFILE\npedigree.dat\n$GMATRIXFILE\ng.txt\n$IGMATRIXFILE\ngi.txt\n"
            "%PARSTART\n$DATATYPE\n2\n$PROP_A_to_G\n0.3\n$OUT_GMATRIX\n1\n"
            "$OUT_IGMATRIX\n1\n$CAL_DET\n1\n");
}

// The example's .bed with its pedigree in original IDs and H-inverse, as par.dat.
void single_step_job(const Workdir& dir) {
  for (const char* name : {"pedigree-ids.dat", "marker.bed", "marker.bim", "marker.fam"}) {
    dir.write(name, read_file(test_data("../../examples/") + name));
  }
  dir.write("par.dat", read_file(test_data("../../examples/par-single-step.dat")));
}

struct NoParfileCase {
  const char* name;
  void (*prepare)(const Workdir&);
  std::string options;  // the same in both runs (after the --set options of the file)
  std::vector<std::string> files;
};

const NoParfileCase kNoParfileCases[] = {
    {"G and its inverse blended with A11", small_job_with_a_pedigree, "", {"g.txt", "gi.txt"}},
    {"a part of a split run",
     small_job_with_a_pedigree,
     "--part 2/2 --set OUT_IGMATRIX=0 --set CAL_DET=0",
     {"g.txt.part_2_2"}},
    {"single-step files of a pedigree in original IDs",
     single_step_job,
     "--set OUT_AINVERSE=1",
     {"hinverse.txt", "ainverse.txt", "pedigree_map.txt"}},
};

TEST(NoParfile, GivesTheFilesOfTheParameterFile) {
  for (const NoParfileCase& c : kNoParfileCases) {
    SCOPED_TRACE(c.name);
    Workdir by_file, by_sets;
    c.prepare(by_file);
    c.prepare(by_sets);
    const std::string sets = set_options_of(by_sets.read("par.dat"));
    std::remove((by_sets.path() + "/par.dat").c_str());
    const RunResult a = by_file.run(c.options);
    const RunResult b = by_sets.run("--no-parfile" + sets + " " + c.options);
    ASSERT_EQ(a.exit_code, 0) << a.log << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.log << b.err;
    for (const std::string& f : c.files) EXPECT_EQ(by_sets.read(f), by_file.read(f)) << f;
    EXPECT_NE(b.log.find(" Command line             --no-parfile: the defaults and the --set "
                         "options\n Command line --set       $MARKERFILE="),
              std::string::npos)
        << b.log;
    EXPECT_EQ(log_without_command_line(b.log), log_without_command_line(a.log));
  }
}

// A bad combination of settings is the command line's, not that of a par.dat never read.
TEST(NoParfile, MessagesNameTheCommandLine) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  const RunResult r =
      dir.run("--no-parfile" + set_options_of(dir.read("par.dat")) + " --set DATATYPE=7");
  EXPECT_EQ(r.exit_code, 1) << r.log << r.err;
  EXPECT_EQ(r.err.rfind("gmatrix: error: the command line: ", 0), 0u) << r.err;
  EXPECT_EQ(r.log.find("par.dat"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace gm::e2e
