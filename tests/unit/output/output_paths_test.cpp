// Which files count in the checks of the output names: only the inputs the run reads and the
// outputs it writes, each named by its keyword.

#include "output/output_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "../../test_names.hpp"
#include "../scratch_dir.hpp"
#include "config/loader.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  const char* files;    // file keyword lines
  const char* numbers;  // numeric keyword lines
  const char* message;  // "" when the names pass
};

// Every refusal of the table: an output that is an input.
constexpr const char* kInput =
    " are the same file: the output would overwrite the input; give the "
    "output another name";

class OutputPaths : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(scratch_.dir());
  }
  void TearDown() override { fs::current_path(old_); }
  testing_support::ScratchDir scratch_{"gm_output_paths"};
  fs::path old_;
};

TEST_P(OutputPaths, CountOnlyWhatTheRunReadsAndWrites) {
  const Case& c = GetParam();
  const Settings s = load_settings(
      LineSource::from_text("par.dat", std::string(c.files) + "%PARSTART\n" + c.numbers));
  const RunPlan plan = make_run_plan(s);
  const OutputPlan outputs(plan.out, s);
  if (*c.message == '\0') {
    EXPECT_NO_THROW(check_output_paths(s, plan, outputs));
    return;
  }
  try {
    check_output_paths(s, plan, outputs);
    FAIL() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Settings);
    EXPECT_EQ(std::string(e.what()), std::string("par.dat: ") + c.message + kInput);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputPaths,
    ::testing::Values(
        Case{"DistinctNamesPass", "$GMATRIXFILE\ng.txt\n$IGMATRIXFILE\ngi.txt\n$GCTAFILE\ng\n",
             "$OUT_GMATRIX\n1\n$OUT_IGMATRIX\n1\n", ""},
        // The positional inverse is written only when the inverse is made.
        Case{"PositionalInverseWithoutInversePasses", "$IDFILE\nx.giv\n$ASREMLFILE\nx\n", "", ""},
        Case{"PositionalInverseIsTheIdFile", "$IDFILE\nx.giv\n$ASREMLFILE\nx\n$IG_NXNFILE\nn.txt\n",
             "$OUT_IG_NXN\n1\n", "\"$ASREMLFILE\" x (its file x.giv) and \"$IDFILE\" x.giv"},
        Case{"PedigreeNotReadPasses", "$PEDIGREEFILE\ng.txt\n$GMATRIXFILE\ng.txt\n",
             "$OUT_GMATRIX\n1\n", ""},
        Case{"PedigreeReadForTheBlend", "$PEDIGREEFILE\ng.txt\n$GMATRIXFILE\ng.txt\n",
             "$OUT_GMATRIX\n1\n$PROP_A_to_G\n0.5\n",
             "\"$GMATRIXFILE\" g.txt and \"$PEDIGREEFILE\" g.txt"},
        Case{"BaseFileNotReadPasses", "$IDBASEFILE\ng.txt\n$GMATRIXFILE\ng.txt\n",
             "$OUT_GMATRIX\n1\n", ""},
        Case{"BaseFileReadForItsFrequencies", "$IDBASEFILE\ng.txt\n$GMATRIXFILE\ng.txt\n",
             "$OUT_GMATRIX\n1\n$FREQMETHOD\n10\n",
             "\"$GMATRIXFILE\" g.txt and \"$IDBASEFILE\" g.txt"},
        // Data type 4 reads the map file only when named.
        Case{"PlinkMapNotReadPasses", "$MARKERFILE\nd.bed\n$GMATRIXFILE\nmap.dat\n",
             "$DATATYPE\n4\n$OUT_GMATRIX\n1\n", ""},
        Case{"PlinkNamedBim", "$MARKERFILE\nd.bed\n$BIMFILE\nb.txt\n$LOGDETFILE\nb.txt\n",
             "$DATATYPE\n4\n", "\"$LOGDETFILE\" b.txt and \"$BIMFILE\" b.txt"},
        Case{"SingleStepBinaryFileIsTheMapFile", "$MAPFILE\ng.a22i.grm.bin\n$GCTAFILE\ng\n",
             "$OUT_A22I\n1\n",
             "\"$GCTAFILE\" g (its file g.a22i.grm.bin) and \"$MAPFILE\" g.a22i.grm.bin"}),
    testing_support::NameBy<&Case::name>());

}  // namespace
}  // namespace gm
