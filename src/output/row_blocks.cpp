#include "output/row_blocks.hpp"

#include <algorithm>

#include "linalg/threads.hpp"
#include "support/error.hpp"

namespace gm {

namespace {

// Values per block: the text of a block (about 70 bytes a value in the free-format triangular
// file) stays a few megabytes, while each block is still worth handing to a thread.
constexpr std::int64_t kBlockValues = std::int64_t{1} << 15;

}  // namespace

void RowBlock::shape(std::int64_t cols, bool upper, std::int64_t first, std::int64_t end) {
  first_ = first;
  end_ = end;
  cols_ = cols;
  upper_ = upper;
  start_.resize(static_cast<std::size_t>(end - first));
  std::size_t size = 0;
  for (std::int64_t i = first; i < end; ++i) {
    start_[static_cast<std::size_t>(i - first)] = size;
    size += static_cast<std::size_t>(cols - lead(i));
  }
  if (values_.size() < size) allocate("row block", [&] { values_.resize(size); });
}

void RowBlock::load(const Matrix& m, bool upper, std::int64_t first, std::int64_t end) {
  shape(m.cols(), upper, first, end);
  // Column by column, so that the matrix is read along its columns; each row of the block is
  // written forward.
  for (std::int64_t j = upper ? first : 0; j < cols_; ++j) {
    const double* column = m.data() + j * m.rows();
    const std::int64_t last = upper ? std::min(end, j + 1) : end;
    for (std::int64_t i = first; i < last; ++i) {
      values_[start_[static_cast<std::size_t>(i - first)] + static_cast<std::size_t>(j - lead(i))] =
          column[i];
    }
  }
}

void RowBlock::load(RowSource& rows, bool upper, std::int64_t first, std::int64_t end) {
  shape(rows.cols(), upper, first, end);
  for (std::int64_t i = first; i < end; ++i) {
    const double* row = rows.row(i);
    std::copy(row + lead(i), row + cols_,
              values_.data() + start_[static_cast<std::size_t>(i - first)]);
  }
}

std::vector<std::int64_t> row_block_bounds(RowRange range, std::int64_t cols, bool upper,
                                           std::int64_t target) {
  std::vector<std::int64_t> bounds{range.first};
  std::int64_t values = 0;
  for (std::int64_t i = range.first; i < range.end; ++i) {
    values += cols - (upper ? i : 0);
    if (values >= target) {
      bounds.push_back(i + 1);
      values = 0;
    }
  }
  if (bounds.back() != range.end) bounds.push_back(range.end);
  return bounds;
}

void write_row_blocks(OutputFile& file, const RowFeed& feed, bool upper,
                      const BlockFormat& format) {
  const std::vector<std::int64_t> bounds =
      row_block_bounds(feed.written(), feed.ncols(), upper, kBlockValues);
  const auto nblocks = static_cast<std::int64_t>(bounds.size()) - 1;
  const int workers = block_workers(nblocks);
  std::vector<WorkerSlot<RowBlock>> blocks(static_cast<std::size_t>(workers));
  std::vector<WorkerSlot<std::string>> texts(static_cast<std::size_t>(workers));
  auto first = [&](std::int64_t b) { return bounds[static_cast<std::size_t>(b)]; };
  auto put = [&](std::string& text) {
    file.write_now(text);
    text.clear();
  };
  if (feed.dense != nullptr) {
    BlockStages stages;
    stages.work = [&](std::int64_t b, int t) {
      RowBlock& block = blocks[static_cast<std::size_t>(t)].value;
      block.load(*feed.dense, upper, first(b), first(b + 1));
      format(block, texts[static_cast<std::size_t>(t)].value);
    };
    stages.put = [&](std::int64_t, int t) { put(texts[static_cast<std::size_t>(t)].value); };
    run_blocks(nblocks, stages);
    return;
  }
  // A source of rows goes forward only, and only on this thread (the distributed run gathers its
  // rows by messages from the main thread): a batch of blocks, one per worker, is loaded here in
  // row order, then formatted on the workers and written in order.
  for (std::int64_t b0 = 0; b0 < nblocks; b0 += workers) {
    const std::int64_t count = std::min<std::int64_t>(workers, nblocks - b0);
    for (std::int64_t k = 0; k < count; ++k) {
      blocks[static_cast<std::size_t>(k)].value.load(*feed.rows, upper, first(b0 + k),
                                                     first(b0 + k + 1));
    }
    BlockStages stages;
    stages.work = [&](std::int64_t k, int) {
      format(blocks[static_cast<std::size_t>(k)].value, texts[static_cast<std::size_t>(k)].value);
    };
    stages.put = [&](std::int64_t k, int) { put(texts[static_cast<std::size_t>(k)].value); };
    run_blocks(count, stages);
  }
}

}  // namespace gm
