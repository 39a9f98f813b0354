/*
 * Checks how load_settings reads a parameter file and how make_run_plan checks and decodes the
 * result. File keywords stand above the "%PARSTART" separator and numeric keywords below it, and
 * each keyword takes its value from a following line. The tests cover the integer conversions of
 * values, repeated and misplaced keywords, comments, quoted paths and limits on entry counts. They
 * also cover the errors and warnings, which name the file and the line. The parameterised suites
 * name their cases through NameBy, so ctest lists each case by its keyword, fragment or text.
 */
#include "config/loader.hpp"

#include <gtest/gtest.h>

#include "../../test_names.hpp"
#include "config/run_plan.hpp"
#include "support/error.hpp"

namespace gm {
namespace {

// Every source is named "par.dat", the file name that the messages and warnings are checked for.
Settings load(const std::string& text) {
  return load_settings(LineSource::from_text("par.dat", text));
}

TEST(Loader, ThirteenLineExample) {
  // Thirteen lines: three file keywords with their values, the separator, then three numeric
  // keywords with their values.
  const Settings s = load(
      "$MARKERFILE\ngenotypes.txt\n$IDFILE\nanimals.txt\n$PEDIGREEFILE\nped.txt\n%PARSTART\n"
      "$MINMAF\n0.02\n$PROP_A_to_G\n0.05\n$OUT_IGMATRIX\n1\n");
  EXPECT_EQ(s.mkfile, "genotypes.txt");
  EXPECT_EQ(s.idfile, "animals.txt");
  EXPECT_EQ(s.pdgfile, "ped.txt");
  EXPECT_EQ(s.minmaf, 0.02);
  EXPECT_EQ(s.p_amatrix, 0.05);
  EXPECT_EQ(s.out_ig, 1);
  EXPECT_TRUE(s.pedigree_needed());
  // Everything else keeps its default.
  const Settings d;
  EXPECT_EQ(s.mapfile, "map.dat");
  EXPECT_EQ(s.diag_add, d.diag_add);
  EXPECT_EQ(s.freqmethod, 1);
  EXPECT_EQ(s.out_g, 0);
}

TEST(Loader, DefaultsAreTheWidenedSinglePrecisionConstants) {
  const Settings s = load("%PARSTART\n");
  // The defaults are single-precision constants widened to double, so they equal
  // static_cast<double>(0.001f), not the double literal 0.001.
  EXPECT_EQ(s.minmaf, static_cast<double>(0.001f));
  EXPECT_EQ(s.diag_add, static_cast<double>(0.01f));
  EXPECT_EQ(s.misscodei, 9);
  EXPECT_EQ(s.pdgfile, "pedigree file not availbale");
  EXPECT_EQ(s.m_file, "Mmatrix file not availbale");
}

// One integer keyword, the text of its value line and the Settings member it must set. The pointer
// to member lets one test body serve every keyword.
struct Conversion {
  const char* keyword;
  const char* value;
  std::int32_t Settings::*field;
  std::int32_t expected;
};

class IntegerConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(IntegerConversion, ConvertsTheValueLine) {
  const Conversion& c = GetParam();
  const Settings s = load(std::string("%PARSTART\n") + c.keyword + "\n" + c.value + "\n");
  EXPECT_EQ(s.*(c.field), c.expected) << c.keyword << " " << c.value;
}

// Most keywords add 0.1 and then truncate toward zero: 0.95 gives 1, 0.85 gives 0, -1 gives 0 and
// 9.95 gives 10. "$NSKIP" 2.9 and "$DATATYPE" 2.99 both give 2, so these two truncate without the
// added tenth. "1D0" shows that D is read as an exponent letter. Case names come from the keyword:
// the first case becomes "0_OUT_GMATRIX".
INSTANTIATE_TEST_SUITE_P(
    PlusTenthAndPlainTruncation, IntegerConversion,
    ::testing::Values(Conversion{"$OUT_GMATRIX", "0.95", &Settings::out_g, 1},
                      Conversion{"$OUT_GMATRIX", "-1", &Settings::out_g, 0},
                      Conversion{"$OUT_GMATRIX", "0.85", &Settings::out_g, 0},
                      Conversion{"$FREQMETHOD", "9.95", &Settings::freqmethod, 10},
                      Conversion{"$AGSCALE", "1.9", &Settings::agscale, 2},
                      Conversion{"$NSKIP", "2.9", &Settings::nskip, 2},
                      Conversion{"$MISSGENOTYPE", "-1.5", &Settings::misscodei, -1},
                      Conversion{"$DATATYPE", "2.99", &Settings::datatype, 2},
                      Conversion{"$A1A1CODE", "1D0", &Settings::a1a1code, 1}),
    testing_support::NameBy<&Conversion::keyword>());

TEST(Loader, LaterOccurrenceWinsAndValueComesFromTheNextLine) {
  // The later "$MAPFILE" and the later "$MINMAF" win. The 0.5 written on the keyword line itself
  // is not taken as a value.
  const Settings s = load(
      "$MAPFILE\nfirst.dat\n$MAPFILE\nsecond.dat\n%PARSTART\n$MINMAF 0.5\n0.05\n$MINMAF\n0.07\n");
  EXPECT_EQ(s.mapfile, "second.dat");
  EXPECT_EQ(s.minmaf, 0.07);
}

TEST(Loader, KeywordsAreCaseSensitiveAndBoundToTheirSection) {
  // "$MINMAF" above the separator and "$MAPFILE" below it are both passed over. So are
  // "$prop_a_to_g" and "$PROP_A_TO_G", which differ in case from "$PROP_A_to_G". A "$OUT_GMATRIX"
  // with no value before the separator sets nothing and does not swallow it. Only "$DIAG_ONE"
  // takes effect.
  const Settings s = load(
      "$MINMAF\n0.3\n$OUT_GMATRIX\n%PARSTART\n$prop_a_to_g\n0.5\n$PROP_A_TO_G\n0.5\n$MAPFILE\nx."
      "dat\n"
      "$DIAG_ONE\n1\n");
  EXPECT_EQ(s.minmaf, Settings().minmaf);
  EXPECT_EQ(s.out_g, 0);
  EXPECT_EQ(s.p_amatrix, 0.0);
  EXPECT_EQ(s.mapfile, "map.dat");
  EXPECT_EQ(s.diag_one, 1.0);
}

TEST(Loader, QuotedNameKeepsItsDirectoryUnquotedStopsAtTheSlash) {
  // A quoted name keeps its slash. An unquoted name ends at the first slash, so data/x.dat reads
  // as "data".
  const Settings s = load("$MAPFILE\n'data/x.dat'\n$IDFILE\ndata/x.dat\n%PARSTART\n");
  EXPECT_EQ(s.mapfile, "data/x.dat");
  EXPECT_EQ(s.idfile, "data");
}

TEST(Loader, CommentsAndBlankLinesArePassedOver) {
  // Blank lines, a "#" line, CRLF line ends and a plain line without "$" are all passed over.
  const Settings s = load(
      "\n# genotypes of herd 7\n\r\n$MARKERFILE\r\nherd7.txt\r\n%PARSTART\r\ncomment\n$OUT_M\n1\n");
  EXPECT_EQ(s.mkfile, "herd7.txt");
  EXPECT_EQ(s.out_m, 1);
}

struct BadFile {
  const char* text;
  const char* fragment;  // part of the message
};

class RejectedParameterFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(RejectedParameterFile, StopsWithAMessageNamingTheFileAndLine) {
  try {
    load(GetParam().text);
    FAIL() << "accepted: " << GetParam().text;
  } catch (const Error& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("par.dat"), std::string::npos) << msg;
    EXPECT_NE(msg.find(GetParam().fragment), std::string::npos) << msg;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RejectedParameterFile,
    ::testing::Values(BadFile{"$MAPFILE\nm.dat\n$MINMAF\n0.1\n", "%PARSTART"},
                      BadFile{"", "%PARSTART"}, BadFile{"$MAPFILE\n", "line 1 "},
                      BadFile{"%PARSTART\n$MINMAF\nabc\n", "line 3 "},
                      BadFile{"%PARSTART\n$MINMAF\n", "line 2 "},
                      BadFile{"%PARSTART\n$OUT_M\n1e12\n", "range"},
                      BadFile{"$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n"
                              "$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n"
                              "$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n"
                              "$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n"
                              "$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n"
                              "$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n$MAPFILE\na\n"
                              "$MAPFILE\na\n%PARSTART\n",
                              "more than 30"}),
    testing_support::NameBy<&BadFile::fragment>());

TEST(Loader, SixtyNumericEntriesFitSixtyOneDoNot) {
  std::string text = "%PARSTART\n";
  // The numeric section takes at most 60 entries, repeats included. The 61st is an error.
  for (int i = 0; i < 60; ++i) text += "$G_ADD\n0.5\n";
  EXPECT_EQ(load(text).g_add, 0.5);
  EXPECT_THROW(load(text + "$G_ADD\n0.5\n"), Error);
}

struct BadSetting {
  const char* text;
  const char* keyword;
};

class RejectedSetting : public ::testing::TestWithParam<BadSetting> {};

TEST_P(RejectedSetting, NamesTheKeyword) {
  // Loading succeeds, and only make_run_plan refuses. Its message names the keyword at fault,
  // which for "$AGSCALE" 2 is "$FREQMETHOD", the setting that value needs.
  const Settings s = load(std::string("%PARSTART\n") + GetParam().text);
  try {
    make_run_plan(s);
    FAIL() << "accepted: " << GetParam().text;
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().keyword), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Garbage, RejectedSetting,
                         ::testing::Values(BadSetting{"$DATATYPE\n5\n", "$DATATYPE"},
                                           BadSetting{"$DATATYPE\n0\n", "$DATATYPE"},
                                           BadSetting{"$DELIMITER\n-1\n", "$DELIMITER"},
                                           BadSetting{"$NSKIP\n-1\n", "$NSKIP"},
                                           BadSetting{"$OUTPRECISION\n100\n", "$OUTPRECISION"},
                                           BadSetting{"$OUTPRECISION\n-2\n", "$OUTPRECISION"},
                                           BadSetting{"$AGSCALE\n3\n", "$AGSCALE"},
                                           BadSetting{"$AGSCALE\n2\n", "$FREQMETHOD"}),
                         testing_support::NameBy<&BadSetting::text>());

TEST(RunPlan, AcceptsTheSoundCombinations) {
  // "$DATATYPE" 3 goes together with "$DELIMITER" -1.
  EXPECT_NO_THROW(make_run_plan(load("%PARSTART\n$DATATYPE\n3\n$DELIMITER\n-1\n")));
  // The fixed-width layout has no skipped fields, so "$NSKIP" does not count there.
  EXPECT_NO_THROW(make_run_plan(load("%PARSTART\n$DELIMITER\n0\n$NSKIP\n-1\n")));
  // "$OUTPRECISION" 99 is taken while 100 is refused, and "$AGSCALE" 2 passes once "$FREQMETHOD"
  // is 10.
  EXPECT_NO_THROW(
      make_run_plan(load("%PARSTART\n$AGSCALE\n2\n$FREQMETHOD\n10\n$OUTPRECISION\n99\n")));
}

TEST(RunPlan, DecodesTheMethodCodes) {
  // freqmethod 5 gives frequencies from the genotyped animals with half centring, and scalemethod
  // 2 gives per-marker 2pq scaling with the missing-count row adjustment. "$AGSCALE" 1 regresses
  // on all genotyped animals. The default diagonal addition stays on.
  const RunPlan p = make_run_plan(
      load("%PARSTART\n$FREQMETHOD\n5\n$SCALEMETHOD\n2\n$AGSCALE\n1\n$OUT_IGMATRIX\n2\n"
           "$OUT_IG_NXN\n1\n$DELIMITER\n0\n$NSKIP\n3\n"));
  EXPECT_EQ(p.markers.source, FreqSource::Genotyped);
  EXPECT_EQ(p.markers.centring, Centring::Half);
  EXPECT_EQ(p.markers.scale, ScaleMethod::Marker2pq);
  EXPECT_EQ(p.markers.row_adjustment, RowAdjustment::MissingCount);
  EXPECT_EQ(p.adjust.agscale, AgScale::AllGenotyped);
  EXPECT_TRUE(p.adjust.add_diag);
  EXPECT_TRUE(p.pedigree);
  // "$OUT_IGMATRIX" 2 asks for the factor but writes no triangular inverse.
  EXPECT_FALSE(p.out.ginv);
  EXPECT_TRUE(p.out.ginv_square && p.invert && p.factorise);
  EXPECT_TRUE(p.layout.fixed_width);
  // With "$DELIMITER" 0 the layout is fixed-width, and the "$NSKIP" 3 read above becomes 0.
  EXPECT_EQ(p.layout.nskip, 0);
  const RunPlan q = make_run_plan(load("%PARSTART\n$SCALEMETHOD\n3\n$FREQMETHOD\n11\n"));
  EXPECT_EQ(q.markers.source, FreqSource::UserFile);
  EXPECT_EQ(q.markers.row_adjustment, RowAdjustment::None);
  // scalemethod 3 gives no row adjustment and freqmethod 11 the user frequency file. With no
  // inverse output asked for, nothing is factorised.
  EXPECT_FALSE(q.factorise);
}

// Lines that set nothing though they look like settings: a warning each, naming the line.
struct WarnedLine {
  const char* text;
  const char* warning;
};

class WarnedParameterFile : public ::testing::TestWithParam<WarnedLine> {};

TEST_P(WarnedParameterFile, NamesTheLineAndTheRemedy) {
  const Settings s = load(GetParam().text);
  // Each case must give exactly one warning, compared in full, so any change of wording fails.
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0], GetParam().warning);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WarnedParameterFile,
    ::testing::Values(
        WarnedLine{"%PARSTART\n$MINMAFF\n0.1\n",
                   "line 2 of par.dat: \"$MINMAFF\" is no keyword and is passed over; nearest "
                   "keyword: $MINMAF"},
        WarnedLine{"%PARSTART\n$out_gmatrix\n1\n",
                   "line 2 of par.dat: \"$out_gmatrix\" is no keyword and is passed over; nearest "
                   "keyword: $OUT_GMATRIX"},
        // As near to $IDFILE as to $MAPFILE: the warning names the one it always named.
        WarnedLine{"%PARSTART\n$AFILE\n1\n",
                   "line 2 of par.dat: \"$AFILE\" is no keyword and is passed over; nearest "
                   "keyword: $MAPFILE"},
        WarnedLine{"$MINMAF\n0.1\n%PARSTART\n",
                   "line 1 of par.dat: the numeric keyword $MINMAF stands above the separator "
                   "line \"%PARSTART\" and is passed over; move it below"},
        WarnedLine{"%PARSTART\n$MAPFILE\nm.dat\n",
                   "line 2 of par.dat: the file keyword $MAPFILE stands below the separator line "
                   "\"%PARSTART\" and is passed over; move it above"},
        WarnedLine{"%PARSTART\n$MINMAF\n0,05\n",
                   "line 3 of par.dat: the value line of $MINMAF holds more than one item; only "
                   "the first is read (0); write decimals with a point"},
        // A path cut short at its first slash: read as before, but named, with its quoted form.
        WarnedLine{"$MARKERFILE\n../data/geno.bed\n%PARSTART\n",
                   "line 2 of par.dat: the file name of $MARKERFILE ends at the unquoted slash and "
                   "reads \"..\"; the rest of the line is passed over. Quote a name that holds a "
                   "slash: '../data/geno.bed'"},
        WarnedLine{"$MAPFILE\n/abs/map.dat\n%PARSTART\n",
                   "line 2 of par.dat: the file name of $MAPFILE ends at the unquoted slash and "
                   "reads as no name; the rest of the line is passed over. Quote a name that holds "
                   "a slash: '/abs/map.dat'"},
        WarnedLine{
            "$GMATRIXFILE\n\n  results/g.txt   / G of herd 7\n%PARSTART\n",
            "line 3 of par.dat: the file name of $GMATRIXFILE ends at the unquoted slash and "
            "reads \"results\"; the rest of the line is passed over. Quote a name that holds "
            "a slash: 'results/g.txt'"}),
    testing_support::NameBy<&WarnedLine::text>());

TEST(Loader, SoundFileHasNoWarnings) {
  EXPECT_TRUE(load("# comment\n$MAPFILE\nm.dat\n%PARSTART\n$MINMAF\n0.05\n").warnings.empty());
  // A quoted path, and a slash that starts a comment after a blank.
  EXPECT_TRUE(load("$MAPFILE\n'../data/m.dat'\n$IDFILE\nid.dat / the IDs\n$UNKNOWN_PARENT\n"
                   "0 NA\n%PARSTART\n")
                  .warnings.empty());
}

// The expected .bim and .fam names, and whether the map and ID files are read.
struct PlinkCase {
  const char* name;
  const char* files;  // the file section
  const char* bim;
  const char* fam;
  bool map;
  bool ids;
};

class PlinkInput : public ::testing::TestWithParam<PlinkCase> {};

// Data type 4 finds the .bim and .fam beside the .bed unless named, and reads the map and ID
// files only when their keywords are given (their default names are never looked for).
TEST_P(PlinkInput, DecidesTheFilesRead) {
  const PlinkCase& c = GetParam();
  const RunPlan p = make_run_plan(load(std::string(c.files) + "%PARSTART\n$DATATYPE\n4\n"));
  EXPECT_EQ(p.input.format, GenotypeFormat::PlinkBed);
  EXPECT_EQ(p.input.bim, c.bim);
  EXPECT_EQ(p.input.fam, c.fam);
  EXPECT_EQ(p.input.map, c.map);
  EXPECT_EQ(p.input.ids, c.ids);
  // A PLINK .bed input stores its genotype values in the layout as data type 2.
  EXPECT_EQ(p.layout.datatype, 2);  // the store of genotype values
}

// A ".bed" name has its extension replaced by ".bim" and ".fam", and a name without an extension
// gets them appended. Named "$BIMFILE" and "$FAMFILE" take precedence, and "$MAPFILE" and
// "$IDFILE" switch on the reading of those files.
INSTANTIATE_TEST_SUITE_P(
    Files, PlinkInput,
    ::testing::Values(
        PlinkCase{"beside the bed", "$MARKERFILE\n'data/cattle.bed'\n", "data/cattle.bim",
                  "data/cattle.fam", false, false},
        PlinkCase{"name without extension", "$MARKERFILE\ncattle\n", "cattle.bim", "cattle.fam",
                  false, false},
        PlinkCase{"named bim and fam with map and ids",
                  "$MARKERFILE\nc.bed\n$BIMFILE\nx.bim\n$FAMFILE\ny.fam\n$MAPFILE\nmap.dat\n"
                  "$IDFILE\nid.dat\n",
                  "x.bim", "y.fam", true, true}),
    testing_support::NameBy<&PlinkCase::name>());

TEST(RunPlan, TextMarkerFilesReadMapAndIdsAsAlways) {
  // Text genotypes read the map and ID files even when no keyword names them, unlike the PLINK
  // input.
  const RunPlan p = make_run_plan(load("%PARSTART\n$DATATYPE\n2\n"));
  EXPECT_EQ(p.input.format, GenotypeFormat::Text);
  EXPECT_TRUE(p.input.map);
  EXPECT_TRUE(p.input.ids);
}

TEST(Loader, RecordsTheKeywordsGiven) {
  // Keywords given in either section are recorded. "$MAPFILE", which has a default name, is not
  // reported as given when the file does not name it.
  const Settings s = load("$IDFILE\nid.dat\n% a comment\n%PARSTART\n$MINMAF\n0.1\n");
  EXPECT_TRUE(s.was_given("$IDFILE"));
  EXPECT_TRUE(s.was_given("$MINMAF"));
  EXPECT_FALSE(s.was_given("$MAPFILE"));
}

}  // namespace
}  // namespace gm
