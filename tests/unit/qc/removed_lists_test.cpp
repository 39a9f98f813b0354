// The files of removed markers and animals: one header line, one line per entry, the reason as one
// item and the statistic in its shortest exact form.

#include "qc/removed_lists.hpp"

#include <gtest/gtest.h>

#include "qc/qc_text.hpp"

namespace gm {
namespace {

TEST(RemovedLists, OneHeaderAndOneLinePerEntry) {
  QcResults qc;
  qc.removed_markers = {{.locus = 4, .name = "SNP005", .reason = "call rate", .statistic = 0.85},
                        {.locus = 149, .name = "SNP150", .reason = "HWE", .statistic = 1.25e-17},
                        {.locus = 7, .name = "SNP008", .reason = "MAF", .statistic = 0.0}};
  qc.removed_animals = {{.idori = "A050", .idnew = 50, .reason = "call rate", .statistic = 0.3}};
  std::string markers, animals;
  removed_markers_text(qc, markers);
  removed_animals_text(qc, animals);
  EXPECT_EQ(markers,
            "marker reason statistic\n"
            "SNP005 call_rate 0.85\n"
            "SNP150 HWE 1.25e-17\n"
            "SNP008 MAF 0\n");
  EXPECT_EQ(animals,
            "id new_id reason statistic\n"
            "A050 50 call_rate 0.3\n");
  std::string empty;
  removed_animals_text(QcResults(), empty);
  EXPECT_EQ(empty, "id new_id reason statistic\n");
}

TEST(QcText, LimitsAsWritten) {
  EXPECT_EQ(shortest_text(1.0 / 3.0), "0.3333333333333333");
  EXPECT_EQ(limit_text(0.9), "0.9");
  EXPECT_EQ(limit_text(1e-6), "1e-06");
  EXPECT_EQ(limit_text(static_cast<double>(0.001f)), "0.001");  // "$MINMAF"'s default
  EXPECT_EQ(limit_text(0.5), "0.5");
}

}  // namespace
}  // namespace gm
