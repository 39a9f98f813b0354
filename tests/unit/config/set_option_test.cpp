// "--set KEYWORD=VALUE": a setting of the command line applied after the parameter file's lines,
// and the value "default".

#include <gtest/gtest.h>

#include "../../test_names.hpp"
#include "config/loader.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

Settings load_with_sets(const std::string& text, const std::vector<std::string>& sets = {}) {
  Settings s = load_settings(LineSource::from_text("par.dat", text));
  for (const std::string& set : sets) apply_set_option(read_set_option(set), s);
  return s;
}

constexpr const char* kFile =
    "$IDFILE\nanimals.txt\n$GMATRIXFILE\ng.txt\n%PARSTART\n$DIAG_ADD\n0.5\n$OUTPRECISION\n6\n"
    "$THREADS\n2\n";

// An option gives what the same line appended to its section of the file gives.
TEST(SetOption, WinsOverTheFileAsAnAppendedLineDoes) {
  const Settings set =
      load_with_sets(kFile, {"DIAG_ADD=0.02", "$GMATRIXFILE='out/g 1.txt'", "OUTPRECISION=12.9",
                             "$MINMAF=1d-2", "DIAG_ADD=0.03"});
  const Settings appended = load_with_sets(
      "$IDFILE\nanimals.txt\n$GMATRIXFILE\ng.txt\n$GMATRIXFILE\n'out/g 1.txt'\n%PARSTART\n"
      "$DIAG_ADD\n0.5\n$OUTPRECISION\n6\n$THREADS\n2\n$DIAG_ADD\n0.02\n$OUTPRECISION\n12.9\n"
      "$MINMAF\n1d-2\n$DIAG_ADD\n0.03\n");
  EXPECT_EQ(set.diag_add, 0.03);
  EXPECT_EQ(set.diag_add, appended.diag_add);
  EXPECT_EQ(set.gmatrixfile, "out/g 1.txt");
  EXPECT_EQ(set.gmatrixfile, appended.gmatrixfile);
  EXPECT_EQ(set.outprecision, 13);  // 12.9 + 0.1, truncated, as on a value line
  EXPECT_EQ(set.outprecision, appended.outprecision);
  EXPECT_EQ(set.minmaf, appended.minmaf);
  EXPECT_TRUE(set.was_given("$MINMAF"));
  // Unquoted, a file name is taken as it stands: the shell did the quoting.
  EXPECT_EQ(load_with_sets(kFile, {"GMATRIXFILE=out/g 2.txt"}).gmatrixfile, "out/g 2.txt");
  EXPECT_EQ(set.set_options,
            (std::vector<std::string>{"$DIAG_ADD=0.02", "$GMATRIXFILE='out/g 1.txt'",
                                      "$OUTPRECISION=12.9", "$MINMAF=1d-2", "$DIAG_ADD=0.03"}));
}

// Without a parameter file ("--no-parfile") the options give what a file of only their lines
// gives, and messages about the settings name the command line.
TEST(SetOption, WithoutAParameterFileGiveTheFileOfTheirLines) {
  const std::vector<std::string> sets = {"$IDFILE=animals.txt", "DIAG_ADD=0.5", "OUTPRECISION=6",
                                         "DIAG_ADD=0.02", "MINMAF=default"};
  const Settings s = load_set_options(sets);
  const Settings file = load_with_sets(
      "$IDFILE\nanimals.txt\n%PARSTART\n$DIAG_ADD\n0.5\n$OUTPRECISION\n6\n$DIAG_ADD\n0.02\n");
  EXPECT_EQ(s.idfile, file.idfile);
  EXPECT_EQ(s.diag_add, file.diag_add);
  EXPECT_EQ(s.outprecision, file.outprecision);
  EXPECT_EQ(s.minmaf, file.minmaf);
  EXPECT_EQ(s.given, file.given);
  EXPECT_TRUE(s.parfile.empty());
  EXPECT_EQ(s.settings_source(), "the command line");
  EXPECT_EQ(file.settings_source(), "par.dat");
  EXPECT_THROW(load_set_options({"DIAG_ADD"}), Error);
}

// "default" (from the command line for every keyword, in the file for numeric keywords) is the
// keyword's value when no line sets it, exactly: the single-precision constants widened.
TEST(SetOption, DefaultIsTheValueOfNoLine) {
  const Settings none = load_with_sets("%PARSTART\n");
  const Settings set = load_with_sets(kFile, {"$DIAG_ADD=default", "IDFILE=default",
                                              "THREADS=DEFAULT", "MINMAF=0.5", "MINMAF=Default"});
  EXPECT_EQ(set.diag_add, 0.009999999776482582);
  EXPECT_EQ(set.diag_add, none.diag_add);
  EXPECT_EQ(set.minmaf, 0.0010000000474974513);
  EXPECT_EQ(set.idfile, none.idfile);
  EXPECT_EQ(set.threads, none.threads);
  EXPECT_FALSE(set.was_given("$IDFILE"));
  EXPECT_FALSE(set.was_given("$THREADS"));
  EXPECT_TRUE(set.was_given("$GMATRIXFILE"));
  const Settings file =
      load_with_sets(std::string(kFile) + "$DIAG_ADD\ndefault\n$THREADS\n default \n");
  EXPECT_EQ(file.diag_add, none.diag_add);
  EXPECT_EQ(file.threads, none.threads);
  EXPECT_FALSE(file.was_given("$THREADS"));
  EXPECT_TRUE(file.warnings.empty());
  // A file named "default" stays a file name in the parameter file.
  EXPECT_EQ(load_with_sets("$GMATRIXFILE\ndefault\n%PARSTART\n").gmatrixfile, "default");
}

struct Rejected {
  const char* option;
  const char* message;
};

class RejectedSetOption : public ::testing::TestWithParam<Rejected> {};

TEST_P(RejectedSetOption, NamesTheOption) {
  try {
    load_with_sets(kFile, {GetParam().option});
    FAIL() << "accepted: " << GetParam().option;
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Settings);
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RejectedSetOption,
    ::testing::Values(
        Rejected{"DIAG_ADD",
                 "--set DIAG_ADD: KEYWORD=VALUE expected, a keyword of the parameter "
                 "file, \"=\" and its value (\"default\": the keyword's default)"},
        Rejected{"=1",
                 "--set =1: KEYWORD=VALUE expected, a keyword of the parameter file, \"=\" "
                 "and its value (\"default\": the keyword's default)"},
        Rejected{"$MINMAFF=0.1",
                 "--set $MINMAFF=0.1: \"$MINMAFF\" is no keyword; nearest "
                 "keyword: $MINMAF"},
        Rejected{"diag_add=1",
                 "--set diag_add=1: \"$diag_add\" is no keyword; nearest keyword: "
                 "$DIAG_ADD"},
        Rejected{"PROP_A_to_G=0,05",
                 "--set $PROP_A_to_G=0,05: the value of $PROP_A_to_G is not "
                 "a number (write decimals with a point)"},
        Rejected{"MINMAF=",
                 "--set $MINMAF=: the value of $MINMAF is not a number (write "
                 "decimals with a point)"},
        Rejected{"MINMAF=abc",
                 "--set $MINMAF=abc: the value of $MINMAF is not a number (write "
                 "decimals with a point)"},
        Rejected{"OUTPRECISION=1e12",
                 "--set $OUTPRECISION=1e12: the value of $OUTPRECISION is "
                 "out of the range of an integer setting"},
        Rejected{"GMATRIXFILE=", "--set $GMATRIXFILE=: the file name of $GMATRIXFILE is missing"},
        Rejected{"GMATRIXFILE=''",
                 "--set $GMATRIXFILE='': the file name of $GMATRIXFILE is missing"}),
    testing_support::NameBy<&Rejected::option>());

}  // namespace
}  // namespace gm
