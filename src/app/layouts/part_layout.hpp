#pragma once
// A run split into parts ("gmatrix --part i/k"): part i computes the rows of G in its row block
// and writes the records of those rows of every triangular G file, under the file's name followed
// by ".part_k_i"; the parts, concatenated in order, are byte for byte the files of the whole run.
// Every quantity over the whole G (frequencies, the mean diagonal, the regression on A) each part
// computes from the whole genotype data itself, so the parts need no coordination.

#include <cstdint>
#include <vector>

#include "app/layouts/g_layout.hpp"
#include "app/layouts/part_fingerprint.hpp"
#include "linalg/part_rows.hpp"

namespace gm {

struct PartRequest {
  std::int64_t index = 0;  // 1 .. count
  std::int64_t count = 0;  // 0: the whole run
  bool on() const { return count > 0; }
};

// The rows of G (and of A11 when blending) a part holds at the columns they need, each
// cols.size() x rows.size() with column i - rows.first holding row i.
class PartLayout final : public GLayout {
 public:
  PartLayout(PartRequest part, Console& console) : part_(part), console_(console) {}

  LayoutSupport support() const override;
  void name_outputs(OutputPlan& outputs) override;
  void place(std::int64_t n, Console& console) override;
  void on_writer(const std::function<void()>& step) override { step(); }
  bool writer() const override { return true; }

  // A11 for the part's rows, and the diagonal and means of the whole A11, from one pass of the
  // indirect method over every genotyped animal (its columns are made one block at a time).
  AStats make_a11(const A11Source& in, OutputPlan& outputs,
                  const std::vector<std::int64_t>& rows) override;
  // The fingerprint of the part's files: the settings, the part count and the inputs read.
  void inputs_read(const Settings& s, const std::vector<FileDigest>& inputs) override;
  // The part's rows of G = M M'.
  void make_g(const ProductSource& in) override;
  std::optional<GCorners> corners() const override { return std::nullopt; }
  // The diagonal from the product; the sums over the whole G from M's column sums.
  GStats g_stats(const ProductSource& in, const AdjustSettings& adjust,
                 const std::vector<std::int64_t>& rows) const override;
  void adjust(const AdjustPlan& steps) override;
  // The part's G files with their sidecars, the fingerprint line, and for each file a line with
  // its name and record count.
  void write(OutputPlan& outputs, const MatrixToWrite& w, Held which) override;

  // A part never holds the whole matrix (no whole_ops): the plan refuses every step that needs it.
  void release(Held which) override;
  void close(Console& console) override;

 private:
  std::string name(const std::string& between = "/") const;
  PartRequest part_;
  Console& console_;
  PartFingerprint fingerprint_;
  std::int64_t n_ = 0;  // rows of the whole G
  RowSpan span_ = RowSpan::Upper;
  RowRange rows_;
  RowRange cols_;
  Matrix g_;
  std::vector<double> gdiag_;
  Matrix a11_;
};

}  // namespace gm
