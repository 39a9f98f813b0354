// Every output of the parameter file through gmatrix-mpi on 1, 2 and 3 processes against the
// one-process gmatrix on the same simulated data (with a pedigree): the same exit code, the same
// files, text files within 1e-10 relative token by token, binary GRM files within one float32
// rounding step, and the same log but for the timing values and the process-grid line. Each row
// runs gmatrix once and gmatrix-mpi at every process count, each in a directory of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "mpi/mpi_run.hpp"

namespace gm::e2e {
namespace {

// 31 genotyped animals of 44 in the pedigree: an odd count, so that the blocks of G are uneven
// on 2 and 3 processes.
constexpr const char* kData = "--animals 31 --markers 240 --generations 3 --seed 7 ";
// The simulator's parameter file asks for the triangular G and G-inverse and the log-determinant
// line; a row that tests other outputs alone switches them off.
constexpr const char* kNone = "--set OUT_GMATRIX=0 --set OUT_IGMATRIX=0 --set CAL_DET=0 ";
constexpr const char* kOtherFormats = "$GCTAFILE\ngrm\n$ASREMLFILE\nasr\n";

struct Row {
  std::string name;
  std::string options;  // gmatrix-simulate options after kData
  std::string files;    // file keyword lines put before "%PARSTART"
  std::string numbers;  // numeric keyword lines the simulator cannot set, appended
  // The marker file's lines reordered (line k to place 7 k mod n), so that the order of G is not
  // that of the pedigree.
  bool shuffled = false;
  // Further input files: name and text.
  std::vector<std::pair<std::string, std::string>> inputs = {};
};

const Row kRows[] = {
    // G, M and the inverse in the text layouts.
    {"GAndMTextLayouts",
     "--set OUT_IGMATRIX=0 --set CAL_DET=0 --set OUT_G_NXN=1 --set OUT_IG_NXN=1 --set OUT_M=1", "",
     ""},
    {"GInverseTriangularWithLogDetLine",
     std::string(kNone) + "--set OUT_IGMATRIX=1 --set CAL_DET=1", "", ""},
    {"GInverseTriangularWithoutLogDet", std::string(kNone) + "--set OUT_IGMATRIX=1", "", ""},
    {"FactorForTheLogDetLineOnly", "--set OUT_IGMATRIX=2 --set CAL_DET=1", "", ""},
    // A and A11 in the fixed layout and as "id id value" records (free format, and in the value
    // layout of "$OUTPRECISION").
    {"AAndA11Fixed", std::string(kNone) + "--set OUT_AMATRIX=1 --set OUT_AMATRIX11=1", "", ""},
    {"ATriangular", std::string(kNone) + "--set OUT_AMATRIX=1", "", "$A_TRIANGULAR\n1\n"},
    {"A11TriangularWithPrecision",
     std::string(kNone) + "--set OUT_AMATRIX11=1 --set OUTPRECISION=6", "", "$A_TRIANGULAR\n1\n"},
    // Files for other programs.
    {"BinaryGrm", kNone, "$GCTAFILE\ngrm\n", ""},
    {"PositionalG", kNone, "$ASREMLFILE\nasr\n", ""},
    {"PositionalGAndInverseWithLogDet", std::string(kNone) + "--set OUT_IGMATRIX=1 --set CAL_DET=1",
     "$ASREMLFILE\nasr\n", ""},
    {"PositionalInverseWithoutLogDetLine", std::string(kNone) + "--set OUT_IG_NXN=1",
     "$ASREMLFILE\nasr\n", ""},
    {"LogDetFile", kNone, "$LOGDETFILE\nldet.txt\n", ""},
    {"NotInPedigreeList", std::string(kNone) + "--set PROP_A_to_G=0.05",
     "$NOTINPEDIGREEFILE\nnip.txt\n", ""},
    // The sparse A-inverse of the whole pedigree, alone and beside the single-step files.
    {"SparseAInverse", kNone, "$AINVERSEFILE\nainv.txt\n", "$OUT_AINVERSE\n1\n"},
    {"SparseAInverseWithA22Inverse", kNone, "$AINVERSEFILE\nainv.txt\n$A22IFILE\na22i.txt\n",
     "$OUT_AINVERSE\n1\n$OUT_A22I\n1\n"},
    // The single-step matrices, alone and with their binary and positional companions.
    {"A22Inverse", kNone, "$A22IFILE\na22i.txt\n", "$OUT_A22I\n1\n"},
    {"A22InverseWithCompanions", kNone, std::string(kOtherFormats) + "$A22IFILE\na22i.txt\n",
     "$OUT_A22I\n1\n"},
    {"GiMinusA22i", kNone, "$GIMA22IFILE\nd.txt\n", "$OUT_GIMA22I\n1\n$TAU\n2\n$OMEGA\n0.5\n"},
    {"GiMinusA22iWithCompanions", std::string(kNone) + "--set OUT_IGMATRIX=1",
     std::string(kOtherFormats) + "$A22IFILE\na22i.txt\n$GIMA22IFILE\nd.txt\n",
     "$OUT_A22I\n1\n$OUT_GIMA22I\n1\n$TAU\n1.5\n$OMEGA\n0.7\n"},
    // H-inverse: the block's rows put in the pedigree's order over the processes and gathered
    // in it; with the single-step files written before from the block in G's order.
    {"HInverse", kNone, "$HINVERSEFILE\nhinv.txt\n", "$OUT_HINVERSE\n1\n", true},
    {"HInverseWithWeightsAndSingleStepFiles", kNone,
     "$HINVERSEFILE\nhinv.txt\n$AINVERSEFILE\nainv.txt\n$GIMA22IFILE\nd.txt\n",
     "$OUT_HINVERSE\n1\n$OUT_AINVERSE\n1\n$OUT_GIMA22I\n1\n$TAU\n1.5\n$OMEGA\n0.7\n", true},
    // The value format of "$OUTPRECISION" in every file of G and the inverses, with the
    // log-determinant in the log and in its file.
    {"Precision12", "--set OUT_G_NXN=1 --set OUT_IG_NXN=1 --set OUTPRECISION=12",
     std::string(kOtherFormats) + "$LOGDETFILE\nldet.txt\n", "$OUT_A22I\n1\n$OUT_GIMA22I\n1\n"},
    {"Precision3", "--set OUTPRECISION=3", std::string(kOtherFormats) + "$LOGDETFILE\nldet.txt\n",
     "$OUT_A22I\n1\n$OUT_GIMA22I\n1\n"},
    // The animals named by their marker-file IDs in every file that names them.
    {"OriginalIdsInFiles", "--set OUT_G_NXN=1 --set OUT_M=1 --set OUT_AMATRIX11=1", "",
     "$OUT_IDS\n1\n$A_TRIANGULAR\n1\n$OUT_A22I\n1\n"},
    // Every output with G blended with A11 and scaled to A.
    {"BlendScaledToAEveryOutput",
     "--set PROP_A_to_G=0.3 --set AGSCALE=1 --set OUT_G_NXN=1 --set OUT_IG_NXN=1 --set OUT_M=1 "
     "--set OUT_AMATRIX=1 --set OUT_AMATRIX11=1",
     std::string(kOtherFormats) + "$LOGDETFILE\nldet.txt\n",
     "$OUT_A22I\n1\n$OUT_GIMA22I\n1\n$TAU\n2\n$OMEGA\n0.5\n"},
    {"BasePopulationScaleWithAdditions",
     "--unknown-parent 0.2 --set FREQMETHOD=10 --set AGSCALE=2 --set DIAG_ONE=1 "
     "--set DIAG_ADD=0.05 --set G_ADD=0.02 --set OUT_AMATRIX=1 --set OUT_AMATRIX11=1",
     std::string(kOtherFormats) + "$LOGDETFILE\nldet.txt\n",
     "$OUT_GIMA22I\n1\n$OMEGA\n0.8\n$A_TRIANGULAR\n1\n"},
    {"BlendBinaryOnly", std::string(kNone) + "--set PROP_A_to_G=0.05 --set OUT_M=1",
     "$GCTAFILE\ngrm\n", ""},
    // The quality-control filters remove markers and animals before G is placed and A11 made;
    // every process holds the whole store and removes the same.
    {"QcFiltersWithBlend",
     "--missing 0.05 --set OUT_IGMATRIX=0 --set CAL_DET=0 --set PROP_A_to_G=0.3 --set OUT_M=1", "",
     "$MINCALLMARKER\n0.9\n$MINHWEP\n0.05\n$MINCALLANIMAL\n0.93\n"},
    // The allele frequencies, written by the process that writes the files.
    {"AlleleFreqFile", kNone, "$FREQFILE\nfreq.txt\n$GMATRIXFILE\ng.txt\n", "$OUT_GMATRIX\n1\n"},
    // Keep and remove lists leave animals and markers out before G is placed and A11 made.
    {"KeepAndRemoveListsWithBlend",
     "--set OUT_IGMATRIX=0 --set CAL_DET=0 --set PROP_A_to_G=0.3 --set OUT_M=1",
     "$REMOVEFILE\nremove.txt\n$EXCLUDEFILE\nexclude.txt\n",
     "",
     false,
     {{"remove.txt", "ANIM000016\nANIM000020\nANIM000031\n"},
      {"exclude.txt", "SNP00002\nSNP00100\nSNP00101\n"}}},
};

// The row's name in the messages of a failed test.
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

void prepare(const Workdir& dir, const Row& r) {
  dir.simulate(kData + r.options);
  if (r.shuffled) {
    std::vector<std::string> lines;
    std::istringstream in(dir.read("marker.dat"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::string> placed(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) placed[7 * k % lines.size()] = lines[k];
    std::string text;
    for (const std::string& line : placed) text += line + "\n";
    dir.write("marker.dat", text);
  }
  for (const auto& [name, text] : r.inputs) dir.write(name, text);
  std::string par = dir.read("par.dat");
  par.insert(par.find("%PARSTART"), r.files);
  dir.write("par.dat", par + r.numbers);
}

// The names in one and not in mpi, and those in mpi and not in one.
::testing::AssertionResult same_names(const std::vector<std::string>& one,
                                      const std::vector<std::string>& mpi) {
  std::vector<std::string> missing, extra;
  std::set_difference(one.begin(), one.end(), mpi.begin(), mpi.end(), std::back_inserter(missing));
  std::set_difference(mpi.begin(), mpi.end(), one.begin(), one.end(), std::back_inserter(extra));
  if (missing.empty() && extra.empty()) return ::testing::AssertionSuccess();
  auto listed = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += " " + n;
    return text.empty() ? std::string(" none") : text;
  };
  return ::testing::AssertionFailure()
         << "files missing from the gmatrix-mpi run:" << listed(missing)
         << "; files only in the gmatrix-mpi run:" << listed(extra);
}

// Binary GRM files hold float32 values. The two programs' doubles agree within 1e-10 relative;
// each rounded to the nearest float gives the same float, or its neighbour where a rounding
// boundary lies between them: one unit in the last place, at most 2^-23 of the value. The
// allowance is that step plus the 1e-10 relative (1e-13 absolute near 0) of the text files.
// Counts of markers are whole numbers below 2^24, held exactly: for them the rule means equal.
::testing::AssertionResult agree_floats(const std::string& what, const std::string& one,
                                        const std::string& mpi) {
  if (one.size() != mpi.size() || one.size() % sizeof(float) != 0) {
    return ::testing::AssertionFailure()
           << what << ": " << one.size() << " bytes in the one-process run, " << mpi.size();
  }
  const std::size_t n = one.size() / sizeof(float);
  std::vector<float> a(n), b(n);
  std::memcpy(a.data(), one.data(), one.size());
  std::memcpy(b.data(), mpi.data(), mpi.size());
  for (std::size_t k = 0; k < n; ++k) {
    const double x = a[k], y = b[k];
    const double m = std::max(std::fabs(x), std::fabs(y));
    if (!(std::fabs(x - y) <= 0x1p-23 * m + 1e-10 * std::max(m, 1e-3))) {
      return ::testing::AssertionFailure()
             << what << ", value " << k << ": " << x << " against " << y;
    }
  }
  return ::testing::AssertionSuccess();
}

// The last lines of a log and the first lines of standard error: enough to tell a refusal, a
// crash and a missing output apart without the whole log.
std::string ending(const RunResult& r) {
  const auto lines = [](const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  };
  const std::vector<std::string> log = lines(r.log), err = lines(r.err);
  std::string text = "log ends:\n";
  for (std::size_t k = log.size() > 3 ? log.size() - 3 : 0; k < log.size(); ++k) {
    text += log[k] + "\n";
  }
  text += "standard error begins:\n";
  for (std::size_t k = 0; k < std::min<std::size_t>(err.size(), 2); ++k) text += err[k] + "\n";
  return text;
}

class Outputs : public ::testing::TestWithParam<Row> {};

TEST_P(Outputs, AgreeWithGmatrixOnEveryProcessCount) {
  const Row& r = GetParam();
  Workdir one;
  prepare(one, r);
  const std::vector<std::string> inputs = one.files();
  std::vector<std::unique_ptr<Workdir>> mpi;
  for (int k = 0; k < 3; ++k) {
    mpi.push_back(std::make_unique<Workdir>());
    for (const std::string& f : inputs) mpi.back()->write(f, one.read(f));
  }
  const RunResult a = one.run();
  ASSERT_EQ(a.exit_code, 0) << a.log << a.err;
  const std::vector<std::string> names = one.files();
  std::vector<std::string> written;
  std::set_difference(names.begin(), names.end(), inputs.begin(), inputs.end(),
                      std::back_inserter(written));
  ASSERT_FALSE(written.empty());
  for (const int np : {1, 2, 3}) {
    SCOPED_TRACE("gmatrix-mpi on " + std::to_string(np) + " processes");
    const Workdir& dir = *mpi[static_cast<std::size_t>(np - 1)];
    const RunResult b = run_mpi(dir, np);
    if (b.exit_code != a.exit_code) {
      ADD_FAILURE() << "exit code " << b.exit_code << ", gmatrix's " << a.exit_code << "; "
                    << ending(b);
      continue;
    }
    EXPECT_EQ(b.err, a.err);
    EXPECT_NE(b.log.find("process grid"), std::string::npos);
    EXPECT_TRUE(agree("log", comparable_log(a.log), comparable_log(b.log)));
    EXPECT_TRUE(same_names(names, dir.files()));
    for (const std::string& f : written) {
      if (!dir.exists(f)) continue;
      if (f.ends_with(".bin")) {
        EXPECT_TRUE(agree_floats(f, one.read(f), dir.read(f)));
      } else {
        EXPECT_TRUE(agree(f, one.read(f), dir.read(f)));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mpirun, Outputs, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace gm::e2e
