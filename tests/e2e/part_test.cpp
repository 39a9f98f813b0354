// A run split into parts (--part i/k): the part files, concatenated in order, are the files of the
// whole run; each part's log states its rows and the records of each file; what a part cannot do
// alone is refused before any input is read.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "../test_names.hpp"
#include "harness.hpp"
#include "support/content_hash.hpp"

namespace gm::e2e {
namespace {

constexpr int kAnimals = 23;  // a multiple of none of the part counts but 1 and itself

// A simulated data set (genotype classes with missing genotypes, a pedigree) whose parameter file
// asks for the triangular G file only, plus the lines of extra: numeric keywords and, before
// "%PARSTART", file keywords. plink: the genotypes read from marker.bed, .bim and .fam (with the
// ID and map files) in place of the text marker file.
void prepare(const Workdir& dir, const std::string& files, const std::string& numbers,
             bool plink = false) {
  dir.simulate("--animals " + std::to_string(kAnimals) +
               " --markers 200 --generations 3 --missing 0.03 --seed 5 --set OUT_IGMATRIX=0"
               " --set CAL_DET=0" +
               (plink ? " --plink" : ""));
  std::string par = dir.read("par.dat");
  if (plink) {
    par.replace(par.find("marker.dat"), 10, "marker.bed");
    par.replace(par.find("$DATATYPE\n2\n"), 12, "$DATATYPE\n4\n");
  }
  par.replace(par.find("%PARSTART"), 9, files + "%PARSTART");
  dir.write("par.dat", par + numbers);
}

std::string part_name(const std::string& file, int k, int i) {
  return file + ".part_" + std::to_string(k) + "_" + std::to_string(i);
}

// Each number of both texts within a relative 1e-12 (the other tokens equal).
void expect_close(const std::string& got, const std::string& want, const std::string& what) {
  const std::vector<std::string> a = tokens(got), b = tokens(want);
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t t = 0; t < a.size(); ++t) {
    if (a[t] == b[t]) continue;
    const double x = std::strtod(a[t].c_str(), nullptr), y = std::strtod(b[t].c_str(), nullptr);
    ASSERT_NEAR(x, y, 1e-12 * std::max(1.0, std::fabs(y))) << what << " token " << t;
  }
}

struct SplitCase {
  std::string name;
  std::string files;    // file keywords
  std::string numbers;  // numeric keywords
  std::vector<std::string> outputs;
  bool exact = true;  // byte for byte; else every value within rounding
};

class SplitRun : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRun, PartsConcatenateIntoTheFilesOfTheWholeRun) {
  const SplitCase& c = GetParam();
  Workdir whole;
  prepare(whole, c.files, c.numbers);
  const RunResult one = whole.run();
  ASSERT_EQ(one.exit_code, 0) << one.log;
  for (const int k : {1, 2, 3, 7, kAnimals}) {
    Workdir dir;
    prepare(dir, c.files, c.numbers);
    std::map<std::string, std::string> joined;
    int next_row = 1;
    for (int i = 1; i <= k; ++i) {
      const std::string part = std::to_string(i) + "/" + std::to_string(k);
      const RunResult r = dir.run("--part " + part);
      ASSERT_EQ(r.exit_code, 0) << part << "\n" << r.log;
      // The part's rows follow the previous part's.
      std::smatch m;
      const std::regex rows("Part " + std::to_string(i) + " of " + std::to_string(k) +
                            ": rows (\\d+) to (\\d+) of " + std::to_string(kAnimals));
      ASSERT_TRUE(std::regex_search(r.log, m, rows)) << r.log;
      EXPECT_EQ(std::stoi(m[1]), next_row) << part;
      EXPECT_GE(std::stoi(m[2]), std::stoi(m[1])) << part;
      next_row = std::stoi(m[2]) + 1;
      for (const std::string& f : c.outputs) {
        const std::string name = part_name(f, k, i);
        ASSERT_TRUE(dir.exists(name)) << name;
        EXPECT_FALSE(dir.exists(f)) << f;
        const std::string text = dir.read(name);
        joined[f] += text;
        // The log's record count: lines of text, values of a binary file.
        const bool binary = f.ends_with(".bin");
        const std::size_t records =
            binary ? text.size() / 4
                   : static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        EXPECT_NE(r.log.find("Part file " + name + ": " + std::to_string(records) + " records"),
                  std::string::npos)
            << r.log;
      }
    }
    EXPECT_EQ(next_row, kAnimals + 1) << "k = " << k;
    for (const std::string& f : c.outputs) {
      if (c.exact || f.ends_with(".id") || f.ends_with(".order")) {
        EXPECT_TRUE(joined[f] == whole.read(f)) << f << " of " << k << " parts";
      } else {
        expect_close(joined[f], whole.read(f), f + " of " + std::to_string(k) + " parts");
      }
    }
  }
}

const std::string kOtherFiles = "$GCTAFILE\ngrm\n$ASREMLFILE\nasr\n";

INSTANTIATE_TEST_SUITE_P(
    Settings, SplitRun,
    ::testing::Values(
        SplitCase{"default settings", "", "", {"gmatrix.txt"}},
        SplitCase{"blended, rescaled and added to, 6 digits",
                  "",
                  "$PROP_A_to_G\n0.1\n$DIAG_ONE\n1\n$G_ADD\n0.02\n$OUTPRECISION\n6\n",
                  {"gmatrix.txt"}},
        SplitCase{
            "binary and positional files beside the G file",
            kOtherFiles,
            "$PROP_A_to_G\n0.05\n",
            {"gmatrix.txt", "grm.grm.bin", "grm.grm.N.bin", "grm.grm.id", "asr.grm", "asr.order"}},
        SplitCase{"binary files only",
                  "$GCTAFILE\ngrm\n",
                  "$OUTPRECISION\n6\n",
                  {"grm.grm.bin", "grm.grm.N.bin", "grm.grm.id"}},
        // The regression on A takes the sum of all elements of G from M, and the double product
        // sums in the order of a general product: the same values up to rounding.
        SplitCase{"scaled to A", "", "$AGSCALE\n1\n", {"gmatrix.txt"}, false},
        // Over the base animals (the first generation, not inbred) only: the later generations
        // are inbred, so a sum of A11 or G over every row in place of the base rows moves both
        // means and the slope.
        SplitCase{"scaled to A over the base population",
                  "",
                  "$FREQMETHOD\n10\n$AGSCALE\n2\n",
                  {"gmatrix.txt"},
                  false},
        SplitCase{"double product", "", "$SCALEMETHOD\n2\n", {"gmatrix.txt"}, false}),
    testing_support::NameBy<&SplitCase::name>());

// The shell's exit status of a command run in dir, its standard error in err.
int run_in(const Workdir& dir, const std::string& command, std::string& err) {
  const int status =
      std::system(("cd '" + dir.path() + "' && " + command + " > merge.out 2> merge.err").c_str());
  err = dir.read("merge.err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kMerge = "bash '" + test_data("../../scripts/merge-parts.sh") + "' 3 part-%i.log";

// Runs part i of 3 with args after it, its log written to part-<i>.log.
void run_part(const Workdir& dir, int i, const std::string& args = "") {
  const RunResult r = dir.run("--part " + std::to_string(i) + "/3" + args);
  ASSERT_EQ(r.exit_code, 0) << r.log << r.err;
  dir.write("part-" + std::to_string(i) + ".log", r.log);
}

// The value of the sidecar line "<key> <value>" (the first such line).
std::string sum_field(const std::string& sum, const std::string& key) {
  std::istringstream in(sum);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + " ")) return line.substr(key.size() + 1);
  }
  return {};
}

struct MergeCase {
  std::string name;
  bool plink = false;
  std::string files;  // file keywords
  std::string numbers;
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;  // the input files read, in the order read
};

class MergeParts : public ::testing::TestWithParam<MergeCase> {};

// Each part states its fingerprint on one log line and in a sidecar beside each part file, with
// every input file's size and content hash; the merge checks them and joins the parts into the
// whole run's files.
TEST_P(MergeParts, JoinsPartsOfOneRunIntoTheWholeRunsFiles) {
  const MergeCase& c = GetParam();
  Workdir whole, dir;
  prepare(whole, c.files, c.numbers, c.plink);
  prepare(dir, c.files, c.numbers, c.plink);
  const RunResult one = whole.run();
  ASSERT_EQ(one.exit_code, 0) << one.log;
  EXPECT_EQ(one.log.find("ingerprint"), std::string::npos) << "a run without --part keeps its log";
  std::string fingerprint;
  for (int i = 1; i <= 3; ++i) {
    run_part(dir, i);
    const std::string log = dir.read("part-" + std::to_string(i) + ".log");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("\n Part fingerprint: ([0-9a-f]{32})\n")))
        << log;
    EXPECT_EQ(log.find("ingerprint", m.position(0) + m.length(0)), std::string::npos) << log;
    if (i > 1) {
      EXPECT_EQ(m[1], fingerprint) << "part " << i;
    }
    fingerprint = m[1];
    for (const std::string& f : c.outputs) {
      const std::string part = part_name(f, 3, i);
      const std::string sum = dir.read(part + ".sum");
      EXPECT_EQ(sum_field(sum, "fingerprint"), fingerprint) << part;
      EXPECT_EQ(sum_field(sum, "xxh128"), content_hash(dir.read(part))) << part;
      // The inputs as the run read them: size and content hash of each file, in the order read.
      std::vector<std::string> inputs;
      std::istringstream lines(sum);
      for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("input ")) continue;
        std::istringstream item(line.substr(6));
        std::int64_t size = 0;
        std::string hash, name;
        item >> size >> hash >> name;
        const std::string bytes = dir.read(name);
        EXPECT_EQ(size, static_cast<std::int64_t>(bytes.size())) << name;
        EXPECT_EQ(hash, content_hash(bytes)) << name;
        inputs.push_back(name);
      }
      EXPECT_EQ(inputs, c.inputs) << part;
    }
  }
  // A link planted under the name the merge once wrote through: the merge makes its temporary
  // files under names of its own and writes nothing through the link.
  const std::string planted = c.outputs.front() + ".merging";
  std::filesystem::create_symlink("elsewhere", dir.path() + "/" + planted);
  std::string err;
  ASSERT_EQ(run_in(dir, kMerge, err), 0) << err;
  EXPECT_FALSE(dir.exists("elsewhere"));
  for (const std::string& f : c.outputs) {
    EXPECT_TRUE(dir.read(f) == whole.read(f)) << f;
    // The mode of a new file, as the whole run's.
    EXPECT_EQ(std::filesystem::status(dir.path() + "/" + f).permissions(),
              std::filesystem::status(whole.path() + "/" + f).permissions())
        << f;
  }
  for (const std::string& f : dir.files()) {
    EXPECT_TRUE(f == planted || f.find(".merging") == std::string::npos) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, MergeParts,
    ::testing::Values(MergeCase{"text input, pedigree read",
                                false,
                                kOtherFiles,
                                "$PROP_A_to_G\n0.05\n",
                                {"gmatrix.txt", "grm.grm.bin", "grm.grm.N.bin", "grm.grm.id",
                                 "asr.grm", "asr.order"},
                                {"id.dat", "pedigree.dat", "map.dat", "marker.dat"}},
                      MergeCase{"PLINK input, names with blanks",
                                true,
                                "$GMATRIXFILE\n'g x.txt'\n$GCTAFILE\n'g r m'\n$ASREMLFILE\n'a s'\n",
                                "",
                                {"g x.txt", "g r m.grm.bin", "g r m.grm.N.bin", "g r m.grm.id",
                                 "a s.grm", "a s.order"},
                                {"id.dat", "map.dat", "marker.bed", "marker.bim", "marker.fam"}}),
    testing_support::NameBy<&MergeCase::name>());

// The "--set" options are part of the fingerprint, as the parameter file's settings are: parts run
// with the same options have one fingerprint, a part run without them another, and the sidecar
// shows the options' lines (which the merge shows when fingerprints differ).
TEST(PartFingerprint, HoldsTheSetOptions) {
  Workdir dir;
  prepare(dir, "", "");
  const std::regex line("\n Part fingerprint: ([0-9a-f]{32})\n");
  std::string fingerprint[4];
  for (int i = 1; i <= 3; ++i) {
    run_part(dir, i, i < 3 ? " --set DIAG_ADD=0.5 --set=OUTPRECISION=7" : "");
    std::smatch m;
    const std::string log = dir.read("part-" + std::to_string(i) + ".log");
    ASSERT_TRUE(std::regex_search(log, m, line)) << log;
    fingerprint[i] = m[1];
  }
  EXPECT_EQ(fingerprint[1], fingerprint[2]);
  EXPECT_NE(fingerprint[1], fingerprint[3]);
  const std::string sum = dir.read(part_name("gmatrix.txt", 3, 2) + ".sum");
  EXPECT_EQ(sum_field(sum, "fingerprint"), fingerprint[2]);
  EXPECT_NE(sum.find("\n Command line --set       $DIAG_ADD=0.5\n"
                     " Command line --set       $OUTPRECISION=7\n"),
            std::string::npos)
      << sum;
}

// The fingerprint names the build: the version and the commit of the source tree, and the content
// hash of the program file where the commit does not tell the build (changes not committed, no
// checkout). A copy of the program with a byte added at its end (which the loader never reads)
// gives another fingerprint exactly when the hash is part of it.
TEST(PartFingerprint, NamesTheBuild) {
  Workdir dir;
  prepare(dir, "", "");
  run_part(dir, 1);
  const std::string sum = dir.read(part_name("gmatrix.txt", 3, 1) + ".sum");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sum, m,
                                std::regex("\nfingerprint [0-9a-f]{32}\n(gmatrix \\d+\\.\\d+\\.\\d+"
                                           "(?: commit ([0-9a-f]{40})(-dirty)?)?"
                                           "(?: binary ([0-9a-f]{32}))?)\nparts 3\n")))
      << sum;
  const bool binary_hash = m[4].matched;
  EXPECT_EQ(binary_hash, !m[2].matched || m[3].matched) << m[1];
  const std::string program = read_file(GM_BINARY);
  if (binary_hash) {
    EXPECT_EQ(m[4], content_hash(program));
  }
  dir.write("gmatrix-copy", program + '\n');
  std::filesystem::permissions(dir.path() + "/gmatrix-copy", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  std::string err;
  ASSERT_EQ(run_in(dir, "./gmatrix-copy --part 2/3", err), 0) << err;
  const std::regex line("\n Part fingerprint: ([0-9a-f]{32})\n");
  std::smatch first, second;
  // run_in keeps the standard output, the copy's log, in merge.out.
  const std::string log1 = dir.read("part-1.log"), log2 = dir.read("merge.out");
  ASSERT_TRUE(std::regex_search(log1, first, line)) << log1;
  ASSERT_TRUE(std::regex_search(log2, second, line)) << log2;
  EXPECT_EQ(first[1] == second[1], !binary_hash) << m[1];
}

// Text with the byte at the middle of the line holding position at changed to another digit
// (or letter): the same size and line count, other contents.
std::string changed_digit(std::string text, std::size_t at) {
  while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  text.at(at) = text[at] == '1' ? '2' : '1';
  return text;
}

struct SpoiledCase {
  std::string name;
  bool plink = false;
  std::function<void(const Workdir&)> spoil;  // after the three parts ran well
  std::vector<std::string> messages;
  std::string limits = {};  // shell commands before the merge (a file-size limit)
};

class MergeRefuses : public ::testing::TestWithParam<SpoiledCase> {};

TEST_P(MergeRefuses, PartsThatDoNotMakeOneG) {
  const SpoiledCase& c = GetParam();
  Workdir dir;
  prepare(dir, kOtherFiles, "", c.plink);
  for (int i = 1; i <= 3; ++i) run_part(dir, i);
  c.spoil(dir);
  std::string err;
  EXPECT_EQ(run_in(dir, c.limits + kMerge, err), 1) << err;
  for (const std::string& m : c.messages) EXPECT_NE(err.find(m), std::string::npos) << err;
  for (const std::string f : {"gmatrix.txt", "grm.grm.bin", "asr.grm", "asr.order"}) {
    EXPECT_FALSE(dir.exists(f)) << f;
  }
  for (const std::string& f : dir.files()) EXPECT_EQ(f.find(".merging"), std::string::npos) << f;
}

void with_other_diag_add(const Workdir& dir) {
  dir.write("par2.dat", dir.read("par.dat") + "$DIAG_ADD\n0.5\n");
}

// A rerun of part 2 that failed, its log appended to the part's log as ">>" does.
void append_failed_rerun(const Workdir& dir, const std::string& args) {
  const RunResult r = dir.run("--part 2/3" + args);
  ASSERT_EQ(r.exit_code, 1);
  dir.write("part-2.log", dir.read("part-2.log") + r.log + r.err);
}

INSTANTIATE_TEST_SUITE_P(
    Spoiled, MergeRefuses,
    ::testing::Values(
        SpoiledCase{"part 2 run with another parameter file",
                    false,
                    [](const Workdir& dir) {
                      with_other_diag_add(dir);
                      run_part(dir, 2, " par2.dat");
                    },
                    {"parts 1 and 2 of 3 come from different runs",
                     ">  The value to be added to diagonal of G-matrix        0.5"}},
        SpoiledCase{"part 2 on another .bed of as many animals",
                    true,
                    [](const Workdir& dir) {
                      const std::string bed = dir.read("marker.bed");
                      dir.write("marker.bed", bed.substr(0, bed.size() - 1) +
                                                  static_cast<char>(bed.back() ^ 0x0c));
                      run_part(dir, 2);
                    },
                    {"parts 1 and 2 of 3 come from different runs", "> input ", " marker.bed"}},
        SpoiledCase{"part 3 on another text marker file of the same size",
                    false,
                    [](const Workdir& dir) {
                      const std::string marker = dir.read("marker.dat");
                      dir.write("marker.dat", changed_digit(marker, marker.size() / 2));
                      run_part(dir, 3);
                    },
                    {"parts 1 and 3 of 3 come from different runs", "> input ", " marker.dat"}},
        SpoiledCase{
            "a part file edited, its line count kept",
            false,
            [](const Workdir& dir) {
              const std::string part = dir.read("gmatrix.txt.part_3_2");
              dir.write("gmatrix.txt.part_3_2", changed_digit(part, part.size() / 2));
            },
            {"part 2 of 3: gmatrix.txt.part_3_2 is not the file its run wrote", "rerun part 2"}},
        SpoiledCase{"part 2 rerun with other settings and its log kept elsewhere",
                    false,
                    [](const Workdir& dir) {
                      with_other_diag_add(dir);
                      ASSERT_EQ(dir.run("--part 2/3 par2.dat").exit_code, 0);
                    },
                    {"part 2 of 3: gmatrix.txt.part_3_2.sum is of another run than part-2.log"}},
        SpoiledCase{"a log whose old success is followed by a failed rerun",
                    false,
                    [](const Workdir& dir) {
                      const std::string marker = dir.read("marker.dat");
                      std::remove((dir.path() + "/marker.dat").c_str());
                      append_failed_rerun(dir, "");
                      dir.write("marker.dat", marker);
                    },
                    {"part 2 of 3: the last run in part-2.log did not finish"}},
        SpoiledCase{"a log whose old success is followed by a rerun without a parameter file",
                    false,
                    [](const Workdir& dir) { append_failed_rerun(dir, " nowhere.dat"); },
                    {"part 2 of 3: the last run in part-2.log did not finish"}},
        SpoiledCase{"a part file cut short",
                    false,
                    [](const Workdir& dir) {
                      const std::string second = dir.read("asr.grm.part_3_2");
                      dir.write("asr.grm.part_3_2",
                                second.substr(0, second.rfind('\n', second.size() - 2) + 1));
                    },
                    {"part 2 of 3: asr.grm.part_3_2 holds"}},
        SpoiledCase{
            "a part file missing",
            false,
            [](const Workdir& dir) { std::remove((dir.path() + "/asr.grm.part_3_2").c_str()); },
            {"part 2 of 3: asr.grm.part_3_2 is missing"}},
        SpoiledCase{"a sidecar missing",
                    false,
                    [](const Workdir& dir) {
                      std::remove((dir.path() + "/grm.grm.id.part_3_3.sum").c_str());
                    },
                    {"part 3 of 3: grm.grm.id.part_3_3.sum is missing"}},
        SpoiledCase{"a log missing",
                    false,
                    [](const Workdir& dir) { std::remove((dir.path() + "/part-3.log").c_str()); },
                    {"part 3 of 3: no log part-3.log"}},
        // A write past the file-size limit fails as one on a full disk does (EFBIG for ENOSPC);
        // the limit, 8 blocks of 512 bytes, is below the joined G file's size. Files an earlier
        // run left under the names not joined would pass for the join: they go too.
        SpoiledCase{"the disk full while joining",
                    false,
                    [](const Workdir& dir) {
                      dir.write("gmatrix.txt", "an earlier run's G\n");
                      dir.write("asr.grm", "an earlier run's G\n");
                    },
                    {"merge-parts: gmatrix.txt: not joined: File too large (cat: ",
                     "; removed the files an earlier run left: gmatrix.txt, asr.grm\n"},
                    "trap '' XFSZ; ulimit -f 8; "}),
    testing_support::NameBy<&SpoiledCase::name>());

struct RefusedCase {
  std::string name;
  std::string numbers;
  std::string message;
};

class RefusedPart : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPart, BeforeAnyInputIsRead) {
  const RefusedCase& c = GetParam();
  Workdir dir;
  prepare(dir, "", c.numbers);
  std::remove((dir.path() + "/marker.dat").c_str());
  const RunResult r = dir.run("--part 1/2");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("marker.dat"), std::string::npos) << r.err;
  for (const std::string& f : dir.files()) EXPECT_EQ(f.find(".part_"), std::string::npos) << f;
}

INSTANTIATE_TEST_SUITE_P(
    WholeMatrix, RefusedPart,
    ::testing::Values(
        RefusedCase{"inverse", "$OUT_IGMATRIX\n1\n",
                    "these need the whole matrix: the file ginverse.txt"},
        RefusedCase{"log-determinant", "$CAL_DET\n1\n", "the log-determinant (\"$CAL_DET\" 1)"},
        RefusedCase{"n x n G", "$OUT_G_NXN\n1\n", "the file gmatrix_nxn.txt"},
        RefusedCase{"M file", "$OUT_M\n1\n", "the file mmatrix.txt"},
        RefusedCase{"A11 file", "$OUT_AMATRIX11\n1\n", "the file amatrix11.txt"},
        RefusedCase{"H-inverse", "$OUT_HINVERSE\n1\n", "the file hinverse.txt"},
        RefusedCase{"no G file", "$OUT_GMATRIX\n0\n", "the parameter file asks for none"}),
    testing_support::NameBy<&RefusedCase::name>());

TEST(PartCount, MoreThanAnimalsIsRefused) {
  Workdir dir;
  prepare(dir, "", "");
  const RunResult r = dir.run("--part 24/24");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("24 parts of a G of 23 animals"), std::string::npos) << r.err;
}

TEST(PartCount, WrongPartOnTheCommandLineRunsNothing) {
  for (const char* arg : {"--part", "--part 0/3", "--part 4/3", "--part 2", "--part=a/b"}) {
    Workdir dir;
    prepare(dir, "", "");
    const RunResult r = dir.run(arg);
    EXPECT_EQ(r.exit_code, 2) << arg;
    EXPECT_NE(r.err.find("--part needs i/k"), std::string::npos) << arg << "\n" << r.err;
    EXPECT_EQ(r.log, "") << arg;
  }
}

}  // namespace
}  // namespace gm::e2e
