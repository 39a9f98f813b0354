// The matrix files are made in blocks of rows on several threads: whatever the number of threads,
// every file holds the records of a plain row-by-row pass, byte for byte. The matrices are large
// enough for several blocks and not symmetric, so a row taken from the wrong place shows.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "../scratch_dir.hpp"
#include "linalg/threads.hpp"
#include "output/asreml_files.hpp"
#include "output/matrix_files.hpp"
#include "textio/error.hpp"
#include "textio/fortran_edit.hpp"
#include "textio/free_format.hpp"

namespace gm {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kAnimals = 403;  // the triangle holds about 2.5 blocks of values
constexpr std::int64_t kMarkers = 701;

// Values of many magnitudes and both signs, so that every form of the number layouts occurs.
Matrix random_matrix(std::int64_t rows, std::int64_t cols) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-2.0, 2.0);
  const double scale[] = {1e-4, 0.01, 1.0, 1.0, 30.0, 1e6};
  Matrix m(rows, cols);
  for (std::int64_t j = 0; j < cols; ++j) {
    for (std::int64_t i = 0; i < rows; ++i) m(i, j) = unit(rng) * scale[rng() % 6];
  }
  return m;
}

// Rows of m handed out on demand; asking for a row before the last one is a fault.
class CheckedRows {
 public:
  explicit CheckedRows(const Matrix& m)
      : rows_(m.rows(), m.cols(), [this, &m](std::int64_t i, double* row) {
          EXPECT_GT(i, last_) << "rows asked for out of order";
          last_ = i;
          for (std::int64_t j = 0; j < m.cols(); ++j) row[j] = m(i, j);
        }) {}
  FilledRows& rows() { return rows_; }

 private:
  std::int64_t last_ = -1;
  FilledRows rows_;
};

std::string id_row_records(const Matrix& m, const std::vector<std::int64_t>& ids) {
  std::string text;
  for (std::int64_t i = 0; i < m.rows(); ++i) {
    Record r(kFileLineLimit);
    r.i64(ids[static_cast<std::size_t>(i)]);
    for (std::int64_t j = 0; j < m.cols(); ++j) r.real(m(i, j));
    text += r.str() + "\n";
  }
  return text;
}

struct FileCase {
  std::string name;
  std::int64_t cols;
  // Writes the file of m at path.
  std::function<void(const std::string&, const Matrix&, const std::vector<std::int64_t>&)> write;
  // The text of a plain pass over the rows.
  std::function<std::string(const Matrix&, const std::vector<std::int64_t>&)> expected;
};

const FileCase kCases[] = {
    {"TriangularFreeFormat", kAnimals,
     [](const std::string& p, const Matrix& m, const std::vector<std::int64_t>& ids) {
       write_triangular(p, m, ids, TriangularKind::G, 0, 1.0);
     },
     [](const Matrix& m, const std::vector<std::int64_t>& ids) {
       std::string text;
       for (std::int64_t i = 0; i < m.rows(); ++i) {
         for (std::int64_t j = i; j < m.cols(); ++j) {
           text += ' ';
           text += format_int64(ids[static_cast<std::size_t>(i)]);
           text += format_int64(ids[static_cast<std::size_t>(j)]);
           text += format_real(m(i, j));
           text += '\n';
         }
       }
       return text;
     }},
    {"InverseWithPrecisionFromRowsMadeOnDemand", kAnimals,
     [](const std::string& p, const Matrix& m, const std::vector<std::int64_t>& ids) {
       CheckedRows rows(m);
       write_triangular(p, rows.rows(), ids, TriangularKind::Inverse, 5, -12.5);
     },
     [](const Matrix& m, const std::vector<std::int64_t>& ids) {
       std::string text(1, ' ');
       text += format_int32(0);
       text += format_int32(0);
       text += format_real(-12.5);
       text += '\n';
       const ValueFormat f = value_format(TriangularKind::Inverse, 5);
       for (std::int64_t i = 0; i < m.rows(); ++i) {
         for (std::int64_t j = i; j < m.cols(); ++j) {
           text += std::to_string(ids[static_cast<std::size_t>(i)]) + " " +
                   std::to_string(ids[static_cast<std::size_t>(j)]) + " ";
           append_value(text, m(i, j), f);
           text += "\n";
         }
       }
       return text;
     }},
    {"Square", kAnimals,
     [](const std::string& p, const Matrix& m, const std::vector<std::int64_t>& ids) {
       write_square(p, m, ids);
     },
     id_row_records},
    {"RowsOfM", kMarkers,
     [](const std::string& p, const Matrix& m, const std::vector<std::int64_t>& ids) {
       CheckedRows rows(m);
       write_rows(p, rows.rows(), ids);
     },
     id_row_records},
    {"AFileF63", kAnimals,
     [](const std::string& p, const Matrix& m, const std::vector<std::int64_t>&) {
       write_a_file(p, m);
     },
     [](const Matrix& m, const std::vector<std::int64_t>&) {
       std::string text;
       char field[8];
       for (std::int64_t i = 0; i < m.rows(); ++i) {
         for (std::int64_t j = 0; j < m.cols(); ++j)
           text.append(field, put_f_edit(field, m(i, j), 6, 3));
         text += "\n";
       }
       return text;
     }},
    {"PositionalWithLogDet", kAnimals,
     [](const std::string& p, const Matrix& m, const std::vector<std::int64_t>&) {
       write_positional(p, RowFeed{.dense = &m}, TriangularKind::Inverse, 0, 3.25);
     },
     [](const Matrix& m, const std::vector<std::int64_t>&) {
       std::string text = "!LDET 3.25\n";
       for (std::int64_t i = 0; i < m.rows(); ++i) {
         for (std::int64_t k = 0; k <= i; ++k) {
           text += std::to_string(i + 1) + " " + std::to_string(k + 1) + " ";
           append_shortest(text, m.data()[i * m.rows() + k]);
           text += "\n";
         }
       }
       return text;
     }},
};

class FilesOnThreads : public ::testing::TestWithParam<FileCase> {
 protected:
  void TearDown() override { set_threads(0); }
  testing_support::ScratchDir scratch_{"gm_files_on_threads"};
};

TEST_P(FilesOnThreads, SameBytesAsARowByRowPass) {
  const FileCase& c = GetParam();
  const Matrix m = random_matrix(kAnimals, c.cols);
  std::vector<std::int64_t> ids;
  for (std::int64_t i = 0; i < kAnimals; ++i) ids.push_back(i % 3 == 0 ? -i : 1000 + 7 * i);
  const std::string expected = c.expected(m, ids);
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    set_threads(threads);
    const std::string path = scratch_.path(c.name + std::to_string(threads) + ".txt");
    c.write(path, m, ids);
    EXPECT_TRUE(testing_support::ScratchDir::read(path) == expected) << "the file differs";
  }
}

// The message of a failed write: the file and the system's reason.
::testing::AssertionResult names_file_and_reason(const Error& e, const std::string& path, int err) {
  const std::string what = e.what();
  if (e.kind() == ErrorKind::Io &&
      what == "cannot write output file " + path + ": " + std::strerror(err)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << what;
}

// Writes the file of case c under a file-size limit of half its text, so that the blocks before
// the limit are written and a later one is refused (SIGXFSZ ignored, as a full disk would refuse
// it); exits 3 when that ends the write with the Io error naming the file and the system's reason
// and leaves no file behind, 4 when the error is another, 5 when there is none.
[[noreturn]] void write_past_limit(const FileCase& c, const Matrix& m,
                                   const std::vector<std::int64_t>& ids, std::size_t bytes,
                                   int threads) {
  set_threads(threads);
  std::signal(SIGXFSZ, SIG_IGN);
  int code = 5;
  {
    const testing_support::ScratchDir dir("gm_write_limit");  // removed before the exit below
    const std::string path = dir.path("out.txt");
    const rlimit limit{bytes / 2, bytes / 2};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(6);
    try {
      c.write(path, m, ids);
    } catch (const Error& e) {
      const bool empty = fs::directory_iterator(dir.dir()) == fs::directory_iterator();
      code = names_file_and_reason(e, path, EFBIG) && empty ? 3 : 4;
    }
  }
  std::_Exit(code);
}

// A write refused partway through a file of several blocks (a full disk, a file-size limit) ends
// the writer at once, on one thread and on several, with an error naming the file and the
// system's reason, and leaves no temporary file. A writer whose put stage failed under the block
// runner's lock hung here (the ctest timeout fails the test then).
TEST_P(FilesOnThreads, RefusedWriteEndsWithAnErrorNamingTheFile) {
  const FileCase& c = GetParam();
  const Matrix m = random_matrix(kAnimals, c.cols);
  std::vector<std::int64_t> ids;
  for (std::int64_t i = 0; i < kAnimals; ++i) ids.push_back(1000 + i);
  const std::size_t bytes = c.expected(m, ids).size();
  // Re-run in a fresh process: the OpenMP runtime does not survive a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    set_threads(threads);
    try {
      c.write("/dev/full", m, ids);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_TRUE(names_file_and_reason(e, "/dev/full", ENOSPC));
    }
    EXPECT_EXIT(write_past_limit(c, m, ids, bytes, threads), ::testing::ExitedWithCode(3), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FilesOnThreads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace gm
