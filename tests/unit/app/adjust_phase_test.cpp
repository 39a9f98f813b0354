/*
 * Checks the adjust phase of G against values worked out by hand. Each test builds small G and A11
 * matrices and runs them through adjust_g, which prepares the run state and the whole-matrix
 * layout the way a one-process run does. It then compares the adjusted elements and the captured
 * console text with values computed here. The helpers rebuild the summary and regression blocks
 * line by line, so a change to a label, a width or the printed order shows up as a mismatch.
 * quiet() switches off the default diagonal addition, so that only the step under test changes G.
 */
#include "app/phases/adjust_phase.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/layouts/whole_layout.hpp"
#include "app/phases/pedigree_phase.hpp"
#include "support/error.hpp"
#include "support/free_format.hpp"
#include "support/padded.hpp"

namespace gm {
namespace {

// The adjust phase as the one-process run takes it, with the plan of the settings: G and A11 held
// whole, their statistics taken as the product and pedigree phases take them.
void adjust_g(Matrix& g, const Settings& s, const PedigreeBlocks* ped, const RunSummary& summary,
              Console& console) {
  RunState st;
  st.plan = make_run_plan(s);
  // The pedigree flag follows whether blocks were passed, not the file keywords, so a test decides
  // on its own whether A11 takes part.
  st.plan.pedigree = ped != nullptr;
  st.base_rows = ped != nullptr ? ped->base_rows : std::vector<std::int64_t>{};
  // regression_rows reads st.base_rows, so it must come after the assignment above. The statistics
  // of G and A11 are taken over these rows before G is moved into the layout below.
  const std::vector<std::int64_t>& rows = regression_rows(st);
  st.gstats = g_stats(g, st.plan.adjust, rows);
  if (ped != nullptr) st.astats = a_stats(ped->a11, st.plan.adjust, rows);
  // G is moved, not copied, into the layout, and without pedigree blocks the layout gets an empty
  // A11. The adjusted matrix is copied back out of the layout on the last line, so the caller sees
  // it in its own g.
  WholeLayout layout(std::move(g), ped != nullptr ? ped->a11 : Matrix());
  adjust_phase(st, layout, summary, console);
  g = layout.g();
}

// Builds a square matrix of size rows.size(), so every inner row needs at least that many entries.
Matrix matrix_of(const std::vector<std::vector<double>>& rows) {
  const auto n = static_cast<std::int64_t>(rows.size());
  Matrix m(n, n);
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t j = 0; j < n; ++j) m(i, j) = rows[i][j];
  }
  return m;
}

double mean_diag(const Matrix& m) {
  double s = 0.0;
  for (std::int64_t i = 0; i < m.rows(); ++i) s += m(i, i);
  return s / static_cast<double>(m.rows());
}

// Mean of the n*(n-1) elements off the diagonal. For g_ these are 0.1, -0.1, 0.1, 0.3, -0.1 and
// 0.3, which sum to 0.6, so the mean is 0.1. A 1 by 1 matrix divides by zero.
double mean_offdiag(const Matrix& m) {
  double s = 0.0;
  for (std::int64_t i = 0; i < m.rows(); ++i) {
    for (std::int64_t j = 0; j < m.rows(); ++j) s += i == j ? 0.0 : m(i, j);
  }
  const double n = static_cast<double>(m.rows());
  return s / (n * (n - 1.0));
}

// One report line as the phase prints it: a leading blank, the label padded to the given width,
// the value and a newline.
std::string line(const std::string& label, std::size_t width, const std::string& value) {
  std::string text(1, ' ');
  text += padded(label, width);
  text += value;
  text += '\n';
  return text;
}

// The expected summary block. The base-population line appears only for freqmethod 10 and the
// frequency-file line only for 11. The negative count and the mean diagonal are passed in because
// each test derives them from its own matrices.
std::string summary_text(const RunSummary& sum, std::int32_t freqmethod, std::int32_t negatives,
                         double mdiag) {
  std::string s = " \n";
  s += line("number of animal in pedigree file", 60, format_int32(sum.npdg));
  s += line("number of loci in total", 60, format_int32(sum.nloci0));
  s += line("number of loci used", 60, format_int32(sum.nloci));
  s += line("number of animals with genotype", 60, format_int32(sum.nanimals0));
  s += line("number of animals with genotype being used", 60, format_int32(sum.nanimals));
  if (freqmethod == 10) {
    s += line("number of animals with genotype as base population", 60, format_int64(sum.nbase));
  }
  if (freqmethod == 11) {
    s += line("number of markers in user-provided allele freq file", 60, format_int64(sum.mbase));
  }
  s += line("Sum of 2pq", 60, format_real(sum.sum2pq));
  s += line("number of negative valus in Gmatrix", 60, format_int32(negatives));
  s += line("Mean of diagonals", 60, format_real(mdiag));
  return s;
}

// The block printed after a regression, with labels at width 46 and a blank-led line at each end.
// The arguments run: G's mean diagonal, A's mean diagonal, G's mean off-diagonal, A's mean
// off-diagonal, then b and a.
std::string regression_text(double gdiag, double adiag, double goff, double aoff, double b,
                            double a) {
  return " \n" + line("mean diagonals of G matrix", 46, format_real(gdiag)) +
         line("mean diagonals of A matrix", 46, format_real(adiag)) +
         line("mean off-diagonals of G matrix", 46, format_real(goff)) +
         line("mean off-diagonals of A matrix", 46, format_real(aoff)) +
         line("Adjust factor b (regression)", 46, format_real(b)) +
         line("Adjust factor a (intercept)", 46, format_real(a)) + " \n";
}

const std::string kTimingLabel = "  \n Time used for adjust G matrix";
const std::string kClosing = "  \n  G-matrix has been built successfully\n";

// The console text up to the timing line, checking that the timing line and the closing line end
// it.
std::string before_timing(const std::string& captured) {
  // The timing value changes from run to run, so comparisons stop at its label, and rfind takes
  // the last one. Without the label the whole text is returned, so the failing comparison prints
  // it.
  const std::size_t at = captured.rfind(kTimingLabel);
  EXPECT_NE(at, std::string::npos) << captured;
  EXPECT_TRUE(captured.ends_with(kClosing)) << captured;
  return at == std::string::npos ? captured : captured.substr(0, at);
}

// The default diagonal addition, the single-precision 0.01 widened to double, would otherwise
// change the expected values of every test.
Settings quiet() {
  Settings s;
  s.diag_add = 0.0;
  return s;
}

class AdjustG : public ::testing::Test {
 protected:
  // The copy into the pedigree blocks runs in the constructor body, after every member, a11_
  // included, has been initialised.
  AdjustG() { ped_.a11 = a11_; }

  // Runs adjust_g on a copy of g and returns it; the console text is in console_.
  Matrix adjusted(const Matrix& g, const Settings& s) {
    // Each call works on its own copy, so g_ stays as declared. console_ is not reset here.
    Matrix out = g;
    adjust_g(out, s, &ped_, summary_, console_);
    return out;
  }

  // g_ holds two negative elements, the -0.1 pair, which is the count of 2 the summary checks
  // expect.
  const Matrix g_ = matrix_of({{1.2, 0.1, -0.1}, {0.1, 0.9, 0.3}, {-0.1, 0.3, 1.0}});
  const Matrix a11_ = matrix_of({{1.0, 0.5, 0.25}, {0.5, 1.0, 0.125}, {0.25, 0.125, 1.0625}});
  PedigreeBlocks ped_;
  const RunSummary summary_{0, 10, 8, 4, 3, 2, 5, 1.25};
  Console console_ = Console::to_string();
};

TEST_F(AdjustG, DefaultsAddOnlyToTheDiagonal) {
  const Matrix g = adjusted(g_, Settings{});
  for (std::int64_t i = 0; i < 3; ++i) {
    for (std::int64_t j = 0; j < 3; ++j) {
      // With default settings only the diagonal changes, by the widened single-precision 0.01. The
      // value is written out exactly, because a single addition gives an exact match.
      EXPECT_EQ(g(i, j), g_(i, j) + (i == j ? 0.009999999776482582 : 0.0));
    }
  }
  // freqmethod 1 is the default frequency method, and 2 is the negative count of g_ as it came in.
  EXPECT_EQ(before_timing(console_.captured()), summary_text(summary_, 1, 2, mean_diag(g)));
}

TEST_F(AdjustG, AdditionsNeedMoreThanTheThreshold) {
  struct Case {
    double value;
    bool applied;
  };
  // The boundary value itself, everything below it and negative values leave G unchanged. The next
  // double above the boundary is applied. The same threshold holds for the diagonal addition and
  // for the addition to every element.
  const Case cases[] = {
      {0.0, false},
      {1e-7, false},
      {9.999999974752427e-07, false},
      {-0.5, false},
      {std::nextafter(9.999999974752427e-07, 1.0), true},
      {0.25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + format_real(c.value));
    Settings diag = quiet();
    diag.diag_add = c.value;
    Settings all = quiet();
    all.g_add = c.value;
    const Matrix gd = adjusted(g_, diag);
    const Matrix ga = adjusted(g_, all);
    const double added = c.applied ? c.value : 0.0;
    for (std::int64_t i = 0; i < 3; ++i) {
      for (std::int64_t j = 0; j < 3; ++j) {
        EXPECT_EQ(gd(i, j), g_(i, j) + (i == j ? added : 0.0));
        EXPECT_EQ(ga(i, j), g_(i, j) + added);
      }
    }
  }
}

TEST_F(AdjustG, ScalingGThatIsAlreadyA) {
  Settings s = quiet();
  s.agscale = 1;
  const Matrix g = adjusted(a11_, s);
  // Regressing A11 on itself gives equal means, so b is exactly 1 and a exactly 0, and G must come
  // out bit for bit unchanged.
  const Regression r = regress_on_a(a11_, a11_, {});
  EXPECT_EQ(r.breg, 1.0);
  EXPECT_EQ(r.aint, 0.0);
  for (std::int64_t k = 0; k < 9; ++k) EXPECT_EQ(g.data()[k], a11_.data()[k]);
  // A11's diagonal sums to 1 + 1 + 1.0625 = 3.0625. Its six off-diagonals sum to 2 × (0.5 + 0.25 +
  // 0.125) = 1.75, a mean of 0.875 / 3.
  const double adiag = 3.0625 / 3.0, aoff = 0.875 / 3.0;
  EXPECT_DOUBLE_EQ(r.a.diag, adiag);
  EXPECT_DOUBLE_EQ(r.a.offdiag, aoff);
  EXPECT_TRUE(console_.captured().starts_with(
      regression_text(r.g.diag, r.a.diag, r.g.offdiag, r.a.offdiag, 1.0, 0.0)));
}

// After the regression the mean diagonal and mean off-diagonal of G are those of A11; the printed
// statistics are those of G before it.
TEST_F(AdjustG, ScalingToA11MatchesItsMeans) {
  Settings s = quiet();
  s.agscale = 1;
  const Matrix g = adjusted(g_, s);
  EXPECT_NEAR(mean_diag(g), mean_diag(a11_), 1e-14);
  EXPECT_NEAR(mean_offdiag(g), mean_offdiag(a11_), 1e-14);
  // Means of G: 3.1 / 3 and 0.1; of A11: 3.0625 / 3 and 0.875 / 3; b = 0.78125.
  const Regression r = regress_on_a(g_, a11_, {});
  EXPECT_NEAR(r.g.diag, 3.1 / 3.0, 1e-15);
  EXPECT_NEAR(r.g.offdiag, 0.1, 1e-15);
  // b is the ratio of the gaps between mean diagonal and mean off-diagonal: (3.0625 - 0.875) /
  // (3.1 - 0.3) = 2.1875 / 2.8 = 0.78125. a then makes the mean diagonals equal.
  EXPECT_NEAR(r.breg, 0.78125, 1e-14);
  EXPECT_NEAR(r.aint, 3.0625 / 3.0 - 3.1 / 3.0 * 0.78125, 1e-14);
  // The exact equality requires each element to be computed as aint + breg * g, these two
  // operations in this order.
  for (std::int64_t k = 0; k < 9; ++k) EXPECT_EQ(g.data()[k], r.aint + r.breg * g_.data()[k]);
  const std::string text = console_.captured();
  EXPECT_TRUE(text.starts_with(
      regression_text(r.g.diag, r.a.diag, r.g.offdiag, r.a.offdiag, r.breg, r.aint)))
      << text;
  // The negative count is of G before the regression, which leaves no negative element here.
  EXPECT_NE(text.find(line("number of negative valus in Gmatrix", 60, format_int32(2))),
            std::string::npos);
}

// "$AGSCALE" 2: the means come from the rows and columns of the base animals (rows 2 and 4 here),
// the regression changes the whole of G.
TEST(AdjustGBase, RegressionOnTheBaseBlock) {
  const Matrix g0 = matrix_of(
      {{1.1, 0.2, 0.0, 0.1}, {0.2, 1.3, 0.4, 0.5}, {0.0, 0.4, 0.9, -0.2}, {0.1, 0.5, -0.2, 0.7}});
  PedigreeBlocks ped;
  ped.a11 = matrix_of({{1.0, 0.5, 0.5, 0.25},
                       {0.5, 1.0, 0.25, 0.25},
                       {0.5, 0.25, 1.0, 0.125},
                       {0.25, 0.25, 0.125, 1.0}});
  // Base rows are zero-based indices, so 1 and 3 select the second and fourth animals.
  ped.base_rows = {1, 3};
  Settings s = quiet();
  s.agscale = 2;
  s.freqmethod = 10;  // scaling over the base population needs its frequency method
  Matrix g = g0;
  Console console = Console::to_string();
  adjust_g(g, s, &ped, RunSummary{}, console);
  // G block: diagonal 1.3, 0.7, off-diagonal 0.5; A block: 1.0, 1.0 and 0.25 -> b = 1.5, a = -0.5.
  for (std::int64_t k = 0; k < 16; ++k) {
    EXPECT_NEAR(g.data()[k], -0.5 + 1.5 * g0.data()[k], 1e-14) << "element " << k;
  }
  EXPECT_TRUE(console.captured().starts_with(regression_text(1.0, 1.0, 0.5, 0.25, 1.5, -0.5)))
      << console.captured();

  // One base animal leaves no off-diagonal pair in the block, and no base animal leaves the block
  // empty. Both cases must end in a Degenerate error rather than a result.
  for (const std::vector<std::int64_t>& rows : {std::vector<std::int64_t>{2}, {}}) {
    ped.base_rows = rows;
    Matrix h = g0;
    Console quiet_console = Console::to_string();
    try {
      adjust_g(h, s, &ped, RunSummary{}, quiet_console);
      ADD_FAILURE() << "no error with " << rows.size() << " base animal(s)";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Degenerate);
    }
  }
}

TEST_F(AdjustG, BlendWithA11) {
  Settings s = quiet();
  // p_amatrix weights A11 against G: 1 gives A11 itself and 0.5 gives the elementwise average.
  s.p_amatrix = 1.0;
  const Matrix all_a = adjusted(g_, s);
  s.p_amatrix = 0.5;
  const Matrix half = adjusted(g_, s);
  for (std::int64_t k = 0; k < 9; ++k) {
    EXPECT_NEAR(all_a.data()[k], a11_.data()[k], 1e-15);
    EXPECT_NEAR(half.data()[k], (g_.data()[k] + a11_.data()[k]) / 2.0, 1e-15);
  }
}

// Every step in its order: regression, blend, diagonal addition, addition to all, mean diagonal
// (printed), rescaling to mean diagonal 1.
TEST_F(AdjustG, StepsInOrderAndRescaling) {
  Settings s;
  s.agscale = 1;
  s.p_amatrix = 0.2;
  s.diag_add = 0.1;
  s.g_add = 0.5;
  s.diag_one = 1.0;
  const Matrix g = adjusted(g_, s);
  const Regression r = regress_on_a(g_, a11_, {});
  Matrix want = g_;
  for (std::int64_t i = 0; i < 3; ++i) {
    for (std::int64_t j = 0; j < 3; ++j) {
      const double scaled = r.aint + r.breg * g_(i, j);
      // The blend moves the regressed value a fraction 0.2 toward A11. Then 0.1 is added on the
      // diagonal and 0.5 to every element.
      want(i, j) = scaled + 0.2 * (a11_(i, j) - scaled) + (i == j ? 0.1 : 0.0) + 0.5;
    }
  }
  const double mdiag = mean_diag(want);
  // The rescaling divides every element by the mean diagonal taken after all the additions, so the
  // result has a mean diagonal of 1.
  for (std::int64_t k = 0; k < 9; ++k) EXPECT_NEAR(g.data()[k], want.data()[k] / mdiag, 1e-14);
  EXPECT_NEAR(mean_diag(g), 1.0, 1e-14);

  const std::string text = before_timing(console_.captured());
  const std::string rescaled =
      " \n G-matrix is rescaled so as mean of diagnonals=" + format_real(1.0) + "\n";
  ASSERT_TRUE(text.ends_with(rescaled)) << text;
  const std::string summary = text.substr(0, text.size() - rescaled.size());
  // The mean diagonal before the rescaling; the negative count of G as it came in.
  EXPECT_TRUE(summary.ends_with(line("Mean of diagonals", 60, format_real(mdiag)))) << summary;
  EXPECT_NE(summary.find(line("number of negative valus in Gmatrix", 60, format_int32(2))),
            std::string::npos);
}

TEST_F(AdjustG, SummaryLinesOfTheFrequencyMethod) {
  // Methods 1 and 0 print no extra line, 10 adds the base-population count and 11 adds the marker
  // count of the frequency file.
  for (const std::int32_t freqmethod : {1, 0, 10, 11}) {
    SCOPED_TRACE("freqmethod " + std::to_string(freqmethod));
    Settings s = quiet();
    s.freqmethod = freqmethod;
    // A fresh console each round, so each comparison sees only the text of that run.
    console_ = Console::to_string();
    const Matrix g = adjusted(g_, s);
    EXPECT_EQ(before_timing(console_.captured()),
              summary_text(summary_, freqmethod, 2, mean_diag(g)));
  }
}

TEST(AdjustGCount, NegativesOnly) {
  Matrix g(2, 2);
  // Only values below zero count. NaN compares false, -0.0 is not below zero, and -1e-300 counts
  // however small it is.
  g(0, 0) = std::numeric_limits<double>::quiet_NaN();
  g(1, 0) = -0.0;
  g(0, 1) = -1e-300;
  g(1, 1) = 0.0;
  EXPECT_EQ(count_negatives(g), 1);
}

TEST(AdjustGDegenerate, NoDefinedResult) {
  struct Case {
    const char* what;
    Matrix g;
    std::int32_t agscale;
    double diag_one;
  };
  // Each case leaves a quantity undefined. A zero matrix gives a mean diagonal of 0 to divide by
  // under "$DIAG_ONE". A single animal has no off-diagonal mean. Equal elements make the
  // diagonal/off-diagonal gap, the divisor of b, zero.
  const Case cases[] = {
      {"mean diagonal 0 with \"$DIAG_ONE\"", Matrix(2, 2), 0, 1.0},
      {"one animal in the regression", matrix_of({{1.0}}), 1, 0.0},
      {"G block of equal elements", matrix_of({{0.5, 0.5}, {0.5, 0.5}}), 1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PedigreeBlocks ped;
    // An identity A11 of the same size as G.
    ped.a11 = c.g.rows() == 1 ? matrix_of({{1.0}}) : matrix_of({{1.0, 0.0}, {0.0, 1.0}});
    Settings s = quiet();
    s.agscale = c.agscale;
    s.diag_one = c.diag_one;
    Matrix g = c.g;
    Console console = Console::to_string();
    try {
      adjust_g(g, s, &ped, RunSummary{}, console);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Degenerate);
    }
    // An adjustment that fails must not print the closing line.
    EXPECT_EQ(console.captured().find("built successfully"), std::string::npos);
  }
}

}  // namespace
}  // namespace gm
