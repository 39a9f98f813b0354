// Keep and remove lists of animals and markers ("$KEEPFILE", "$REMOVEFILE", "$EXTRACTFILE",
// "$EXCLUDEFILE"): a list leaves out what the same use codes or map codes would, so the files are
// those of the run with the codes edited, byte for byte; the log counts what each list left out
// and the entries that match nothing.

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "../test_names.hpp"
#include "harness.hpp"

namespace gm::e2e {
namespace {

using Edits = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kListOutputs = "$GMATRIXFILE\ng.txt\n$M_FILE\nm.txt\n";
constexpr const char* kListNumbers = "$OUT_GMATRIX\n1\n$OUT_M\n1\n";

std::string with_edits(std::string text, const Edits& edits) {
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("not in the file: " + from);
    text.replace(at, from.size(), to);
  }
  return text;
}

// The small fixture asking for G and M, with file keyword lines before "%PARSTART".
void prepare_lists(const Workdir& dir, const std::string& files) {
  dir.copy_fixture("e2e/small");
  dir.write("par.dat",
            with_edits(dir.read("par.dat"),
                       {{"%PARSTART\n", std::string(kListOutputs) + files + "%PARSTART\n"}}) +
                kListNumbers);
}

struct ListCase {
  const char* name;
  std::string files;  // the list keywords
  Edits lists;        // list file name -> its text
  Edits id_edits;     // the same selection by use codes of id.dat
  Edits map_edits;    // and by map codes of map.dat
  std::vector<std::string> log_lines;
};

class ListRun : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListRun, LeavesOutWhatTheCodesWould) {
  const ListCase& c = GetParam();
  Workdir listed;
  prepare_lists(listed, c.files);
  for (const auto& [name, text] : c.lists) listed.write(name, text);
  Workdir coded;
  prepare_lists(coded, "");
  coded.write("id.dat", with_edits(coded.read("id.dat"), c.id_edits));
  coded.write("map.dat", with_edits(coded.read("map.dat"), c.map_edits));
  const RunResult a = listed.run();
  const RunResult b = coded.run();
  ASSERT_EQ(a.exit_code, 0) << a.log;
  ASSERT_EQ(b.exit_code, 0) << b.log;
  for (const char* f : {"g.txt", "m.txt"}) EXPECT_TRUE(listed.read(f) == coded.read(f)) << f;
  for (const std::string& line : c.log_lines) {
    EXPECT_NE(a.log.find("\n " + line + "\n"), std::string::npos) << line << "\n" << a.log;
  }
  EXPECT_EQ(a.err, b.err);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListRun,
    ::testing::Values(
        // A6 has use code 0 already and is not counted; X9 is no animal of the marker file; the
        // items after the first of a line are passed over (no families in a text marker file).
        ListCase{"keep",
                 "$KEEPFILE\nkeep.txt\n",
                 {{"keep.txt", "A1\nA3 herd7\n\nA4\nA5\nA6\nA7\nX9\n"}},
                 {{"A2 102 1", "A2 102 0"}},
                 {},
                 {"$KEEPFILE keep.txt: animals left out (not in the list): 1; IDs of the list "
                  "that match no animal: 1"}},
        ListCase{"remove",
                 "$REMOVEFILE\nrm.txt\n",
                 {{"rm.txt", "A3\nA6\n"}},
                 {{"A3 103 1", "A3 103 0"}},
                 {},
                 {"$REMOVEFILE rm.txt: animals left out: 1; IDs of the list that match no "
                  "animal: 0"}},
        // Both, as PLINK applies both: the animals kept and not removed.
        ListCase{"keep and remove",
                 "$KEEPFILE\nkeep.txt\n$REMOVEFILE\nrm.txt\n",
                 {{"keep.txt", "A1\nA2\nA3\nA4\n"}, {"rm.txt", "A4\nA1\n"}},
                 {{"A1 101 1", "A1 101 0"},
                  {"A4 104 1", "A4 104 0"},
                  {"A5 105 1", "A5 105 0"},
                  {"A7 107 1", "A7 107 0"}},
                 {},
                 {"$KEEPFILE keep.txt: animals left out (not in the list): 2; IDs of the list "
                  "that match no animal: 0",
                  "$REMOVEFILE rm.txt: animals left out: 2; IDs of the list that match no "
                  "animal: 0"}},
        // A map file serves as a list: its first items. m10 has map code 0 already.
        ListCase{"extract",
                 "$EXTRACTFILE\nkeep_markers.txt\n",
                 {{"keep_markers.txt", "m1 1 1.0\nm2\nm4\nm5\nm6\nm7\nm8\nm9\nm10\nm11\n"}},
                 {},
                 {{"m3 1 1.0", "m3 0 1.0"}},
                 {"$EXTRACTFILE keep_markers.txt: markers left out (not in the list): 1; names "
                  "of the list that match no marker: 1"}},
        ListCase{"exclude",
                 "$EXCLUDEFILE\nex.txt\n",
                 {{"ex.txt", "m2\nm5\n"}},
                 {},
                 {{"m2 1 1.0", "m2 0 1.0"}, {"m5 1 1.0", "m5 0 1.0"}},
                 {"$EXCLUDEFILE ex.txt: markers left out: 2; names of the list that match no "
                  "marker: 0"}}),
    testing_support::NameBy<&ListCase::name>());

TEST(ListRun, LeavingOutEveryAnimalIsAnError) {
  Workdir dir;
  prepare_lists(dir, "$KEEPFILE\nkeep.txt\n");
  dir.write("keep.txt", "X1\nA6\n");  // A6 has use code 0
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no animal is used: the keep and remove lists"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("g.txt"));
}

// The lists act before G is placed: the parts of a split run hold the rows of the whole run.
TEST(ListRun, PartsOfASplitRunHoldTheWholeRunsRows) {
  Workdir whole;
  prepare_lists(whole, "$REMOVEFILE\nrm.txt\n$EXCLUDEFILE\nex.txt\n");
  whole.write("rm.txt", "A2\n");
  whole.write("ex.txt", "m4\n");
  ASSERT_EQ(whole.run().exit_code, 0);
  Workdir parts;
  prepare_lists(parts, "$REMOVEFILE\nrm.txt\n$EXCLUDEFILE\nex.txt\n");
  parts.write("rm.txt", "A2\n");
  parts.write("ex.txt", "m4\n");
  std::string joined;
  for (const char* part : {"1/2", "2/2"}) {
    const RunResult r = parts.run(std::string("--part ") + part + " --set OUT_M=0");
    ASSERT_EQ(r.exit_code, 0) << r.log;
    EXPECT_NE(r.log.find("$REMOVEFILE rm.txt: animals left out: 1;"), std::string::npos);
  }
  for (const char* name : {"g.txt.part_2_1", "g.txt.part_2_2"}) joined += parts.read(name);
  EXPECT_TRUE(joined == whole.read("g.txt"));
}

}  // namespace
}  // namespace gm::e2e
