#pragma once
// The one place that knows which files a run writes: each request names the matrix, the layout and
// the path. The phases hand their matrix to write_outputs(), which writes the files asked for it,
// in the order of the requests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/run_plan.hpp"
#include "config/settings.hpp"
#include "linalg/matrix.hpp"
#include "linalg/sparse_lower.hpp"
#include "output/gcta_files.hpp"
#include "output/row_source.hpp"
#include "support/error.hpp"

namespace gm {

enum class MatrixKind {
  G,
  GInverse,
  M,
  A,
  A11,
  A22Inverse,     // the inverse of the pedigree block of the genotyped animals
  GiMinusA22i,    // tau * G-inverse - omega * A22-inverse
  LogDet,         // the log-determinant of G (a value, not a matrix)
  QcMarkers,      // the markers the quality-control filters removed (a table)
  QcAnimals,      // the animals they removed (a table)
  QcReport,       // the quality-control report (HTML)
  PedigreeMap,    // the numbers given to the animals of a pedigree in original IDs (a table)
  NotInPedigree,  // the genotyped animals that have no line in the pedigree (a table)
  AInverse,       // the sparse inverse of A of the whole pedigree
  AlleleFreqs,    // the allele frequencies G was made with (a table)
  HInverse,       // A-inverse plus tau G-inverse - omega A22-inverse at the genotyped animals
  // A new kind goes before HInverse, which stays last, and gets its row in output_kinds.cpp.
};

enum class FileLayout {
  Triangular,  // one record per element on and above the diagonal (an inverse with its header)
  IdRows,      // one free-format record per row: the animal's ID and the row
  FixedF63,    // one line per row of F6.3 fields, no IDs
  Binary,      // binary GRM files under a prefix (.grm.bin, .grm.N.bin, .grm.id)
  Positional,  // "row column value" lines of the lower triangle (and, for G, the order file)
  Value,       // one number on one line
  Text,        // text made whole by the step that writes it (the tables and report of QC)
  Sparse,      // "row column value" lines of the stored elements of a sparse lower triangle,
               // rows and columns the animals' IDs (sparse_files.hpp)
};

struct OutputRequest {
  MatrixKind matrix;
  FileLayout layout;
  std::string path;
  std::string suffix = {};  // after each file's name: ".part_k_i" in a part of a split run
};

// The files a request writes (a prefix names several).
std::vector<std::string> files_of(const OutputRequest& r);

// The sidecar of a part file of a split run (its hash and the run's fingerprint): the part
// file's name followed by ".sum".
std::string part_sum_name(const std::string& part_file);

class OutputPlan {
 public:
  OutputPlan() = default;
  OutputPlan(const OutputSwitches& out, const Settings& names);

  // The plan of part index of count of a split run: every file name gains ".part_<count>_<index>".
  void name_part(std::int64_t index, std::int64_t count);

  bool wants(MatrixKind m) const;
  bool wants(MatrixKind m, FileLayout layout) const;
  const std::vector<OutputRequest>& requests() const { return requests_; }
  std::int32_t precision() const { return precision_; }

  void mark_written(const std::string& path) { written_.push_back(path); }
  const std::vector<std::string>& written() const { return written_; }
  // After a failure: removes the regular files under the names of outputs this run did not write
  // (they are an earlier run's, and would mix with this run's files), once this run has written
  // any. Returns the names removed.
  std::vector<std::string> remove_stale() const;

 private:
  std::vector<OutputRequest> requests_;
  std::int32_t precision_ = 0;
  std::vector<std::string> written_;
};

// A matrix handed to the writers: dense (G, its inverse, A, A11) or rows made on demand (M); ids
// are the new IDs of the rows (none for A and A11); logdet goes into the inverse's header.
struct MatrixToWrite {
  MatrixKind kind;
  const Matrix* dense = nullptr;
  RowSource* rows = nullptr;
  const std::vector<std::int64_t>* ids = nullptr;
  // The animals' original IDs, written in place of ids where the files name animals ("$OUT_IDS"
  // 1); null: the new IDs.
  const std::vector<std::string>* names = nullptr;
  double logdet = 1.0;                               // the triangular inverse's header value
  const std::vector<std::string>* idori = nullptr;   // marker-file IDs of the rows
  const std::vector<std::string>* family = nullptr;  // family IDs of the rows (else idori)
  PairCountRows pair_counts = {};                    // markers genotyped in both (G)
  std::optional<double> ldet = {};                   // the log-determinant, when it is known
  // Rows made anew for each file (a matrix held in parts by the processes of a distributed run):
  // upper asks only for the elements from the diagonal on. Used when dense is null.
  std::function<std::unique_ptr<RowSource>(bool upper)> make_rows = nullptr;
  // FileLayout::Text: appends the file's whole text.
  std::function<void(std::string&)> text = nullptr;
  // FileLayout::Sparse: the lower triangle, its rows and columns the animals ids (with ldet).
  const SparseLower* sparse = nullptr;
  // H-inverse: dense (symmetric) is added to the sparse matrix, its row and column k at row and
  // column block_at[k]; qualifiers are "!NAME value" lines after the "!LDET" line.
  const std::vector<std::int32_t>* block_at = nullptr;
  std::vector<std::pair<std::string, double>> qualifiers = {};
};

// After an error in a run that has written outputs: removes the files of an earlier run under
// the plan's other names (remove_stale) and returns the error with the outputs written and the
// files removed named.
Error error_after_outputs(const Error& e, const OutputPlan& plan);

// Writes every file the plan asks for m.kind, and notes each in the plan.
void write_outputs(OutputPlan& plan, const MatrixToWrite& m);

// The rows of G a part of a split run holds, for its files: the triangular G file from each row's
// diagonal on, the binary and positional files up to it, the ID and order files one line per row.
struct PartToWrite {
  SymmetricBlock g;
  const std::vector<std::int64_t>* ids = nullptr;
  const std::vector<std::string>* names = nullptr;  // in place of ids ("$OUT_IDS" 1)
  const std::vector<std::string>* idori = nullptr;
  const std::vector<std::string>* family = nullptr;
  PairCountRows pair_counts = {};
};
// One written file, the records it holds (lines of text, values of a binary file) and the content
// hash of its bytes.
struct WrittenPart {
  std::string path;
  std::int64_t records = 0;
  std::string hash;
};
// Writes the G files of the plan for the part's rows; returns each file with its record count.
std::vector<WrittenPart> write_part_outputs(OutputPlan& plan, const PartToWrite& part);

}  // namespace gm
