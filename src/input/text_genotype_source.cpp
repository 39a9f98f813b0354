// The marker file as text: one line per animal, its first item the marker-file ID, then (delimited
// layout) nskip fields and the values, or (fixed-width layout) one character per code after an ID
// field whose width the first line gives. The ID pass keeps the byte offset and the line number
// of every animal line; the genotype pass cuts the animal lines into blocks of whole lines at
// those offsets and reads the blocks on every thread, each line into its own row of the store.
// Genotype classes (datatype 2) are packed as the lines are parsed: a task then owns whole groups
// of used animals (of kGroupRows, so the bytes it writes in every packed column are cache lines of
// its own; of kPackRows, whole words of every column, when the animals are too few to give every
// thread groups of kGroupRows), and reads its lines in blocks of about block_bytes.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "input/animal_ids.hpp"
#include "input/genotype_parse.hpp"
#include "input/genotype_source.hpp"
#include "input/line_items.hpp"
#include "linalg/threads.hpp"
#include "support/error.hpp"
#include "support/line_source.hpp"
#include "support/progress.hpp"

namespace gm {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Used animals per group of a packed store: one cache line of every column.
constexpr std::int64_t kGroupRows = 256;
// Parsed rows packed together (a 64-bit word of every column).
constexpr std::int64_t kPackRows = 32;
// Below this many used animals a task owns groups of kPackRows: tasks of kGroupRows would leave
// threads idle, and a cache line shared by two threads at a task's edge costs little here.
constexpr std::int64_t kFewAnimals = 8 * kGroupRows;

// The buffers of one reading worker: the text of a block, and the rows parsed but not yet packed.
struct ReadBuffers {
  std::vector<char> text;
  std::vector<std::int8_t> rows;
};

// Rows of classes parsed in order from row k0 on (a multiple of kPackRows), packed kPackRows at a
// time.
class RowGroup {
 public:
  RowGroup(GenotypeStore& store, std::vector<std::int8_t>& rows, std::int64_t k0)
      : store_(store), rows_(rows), k0_(k0) {
    const auto size = static_cast<std::size_t>(kPackRows * store.nloci0);
    if (rows_.size() < size) allocate("genotype rows being packed", [&] { rows_.resize(size); });
  }
  std::int8_t* next() {
    if (q_ == kPackRows) flush();
    return rows_.data() + q_++ * store_.nloci0;
  }
  void flush() {
    if (q_ == 0) return;
    packed::pack_rows(reinterpret_cast<const std::uint8_t*>(rows_.data()), store_.nloci0, q_, k0_,
                      store_);
    k0_ += q_;
    q_ = 0;
  }

 private:
  GenotypeStore& store_;
  std::vector<std::int8_t>& rows_;
  std::int64_t k0_;
  std::int64_t q_ = 0;
};

// The line of text that starts at pos, without its end (a carriage return before it dropped, as
// LineSource does), and the position after its end.
std::string_view line_at(std::string_view text, std::size_t& pos) {
  const std::size_t nl = text.find('\n', pos);
  const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
  std::string_view line = text.substr(pos, end - pos);
  pos = nl == std::string_view::npos ? text.size() : nl + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

class TextGenotypeSource final : public GenotypeSource {
 public:
  TextGenotypeSource(const std::string& path, std::int64_t block_bytes)
      : src_(path, InputAccess::Seekable), block_bytes_(std::max<std::int64_t>(block_bytes, 1)) {}

  const std::string& name() const override { return src_.name(); }

  SourceAnimals read_animals() override {
    SourceAnimals a;
    src_.rewind();
    offsets_.clear();
    std::string_view line;
    std::string id;
    while (src_.next(line)) {
      if (is_blank_line(line)) continue;
      read_marker_id(line, id);
      a.idori.push_back(id);
      a.line.push_back(src_.line_number());
      offsets_.push_back(src_.line_offset());
    }
    lines_ = a.line;
    return a;
  }

  void fill(const AnimalIds& ids, const RowLayout& lay, GenotypeStore& store) override {
    if (offsets_.size() != static_cast<std::size_t>(ids.nanimals0)) {
      throw std::logic_error("the genotypes of " + name() + " are read before its animals");
    }
    if (ids.nanimals0 == 0) return;
    const std::vector<std::int64_t> bounds = lay.datatype == 2 ? group_blocks(ids) : line_blocks();
    const auto nblocks = static_cast<std::int64_t>(bounds.size()) - 1;
    // The store row of the first used line of each block.
    std::vector<std::int64_t> first_row(static_cast<std::size_t>(nblocks));
    for (std::int64_t b = 0, r = 0, k = 0; b < nblocks; ++b) {
      first_row[static_cast<std::size_t>(b)] = k;
      for (; r < bounds[static_cast<std::size_t>(b) + 1]; ++r) k += ids.used(r) ? 1 : 0;
    }
    std::vector<WorkerSlot<ReadBuffers>> buffers(static_cast<std::size_t>(block_workers(nblocks)));
    width_ = lay.fixed_width ? first_line_width(ids, buffers[0].value.text) : 0;

    std::error_code size_error;
    const auto bytes = std::filesystem::file_size(name(), size_error);
    Progress progress("reading genotypes from " + name(),
                      size_error ? 0.0 : static_cast<double>(bytes), Progress::Unit::Bytes);
    BlockStages stages;
    stages.work = [&](std::int64_t b, int t) {
      const auto i = static_cast<std::size_t>(b);
      read_task(bounds[i], bounds[i + 1], first_row[i], ids, lay, store,
                buffers[static_cast<std::size_t>(t)].value);
    };
    if (Progress::enabled()) {
      stages.put = [&](std::int64_t b, int) {
        const std::int64_t end = bounds[static_cast<std::size_t>(b) + 1];
        progress.update(
            end < ids.nanimals0 ? static_cast<double>(offset(end)) : static_cast<double>(bytes),
            grouped(end) + " of " + grouped(ids.nanimals0) + " animals");
      };
    }
    run_blocks(nblocks, stages);
  }

  // Every byte passed through the ID pass, which reads the file from start to end.
  std::vector<FileDigest> files_read() const override { return {src_.digest()}; }

 private:
  // The first item of a marker-file line, the animal's marker-file ID.
  void read_marker_id(std::string_view line, std::string& id) const {
    LineScanner scan(line);
    std::string_view value;
    char quote = 0;
    if (scan.next(value, quote) != LineScanner::Token::Value) {
      throw Error(ErrorKind::Malformed, line_prefix(src_.name(), src_.line_number()) +
                                            "the line does not begin with an animal ID");
    }
    convert_value(value, quote, ReadItem::text(id));
  }

  // The marker-file ID of line r, for messages.
  static std::string_view animal(const AnimalIds& ids, std::int64_t r) {
    const auto i = static_cast<std::size_t>(r);
    return i < ids.idori.size() ? std::string_view(ids.idori[i]) : std::string_view();
  }

  long long offset(std::int64_t r) const { return offsets_[static_cast<std::size_t>(r)]; }
  long line_no(std::int64_t r) const { return lines_[static_cast<std::size_t>(r)]; }
  std::int64_t nlines() const { return static_cast<std::int64_t>(offsets_.size()); }

  // The first animal line of each block of about block_bytes_, then the number of animal lines.
  std::vector<std::int64_t> line_blocks() const {
    std::vector<std::int64_t> bounds{0};
    long long start = 0;
    for (std::int64_t r = 1; r < nlines(); ++r) {
      if (offset(r) - start >= block_bytes_) {
        bounds.push_back(r);
        start = offset(r);
      }
    }
    bounds.push_back(nlines());
    return bounds;
  }

  // The tasks of a packed store: the first animal line of each, then the number of animal lines.
  // A task starts at a multiple of kGroupRows (few animals: kPackRows) used animals and holds at
  // least block_bytes_ of text (its last may hold less).
  std::vector<std::int64_t> group_blocks(const AnimalIds& ids) const {
    const std::int64_t group = ids.nanimals() < kFewAnimals ? kPackRows : kGroupRows;
    std::vector<std::int64_t> bounds{0};
    long long start = 0;
    std::int64_t used = 0;
    for (std::int64_t r = 1; r < nlines(); ++r) {
      used += ids.used(r - 1) ? 1 : 0;
      if (used % group == 0 && offset(r) - start >= block_bytes_) {
        bounds.push_back(r);
        start = offset(r);
      }
    }
    bounds.push_back(nlines());
    return bounds;
  }

  // Reads the animal lines [r0, r1), the used ones into the rows from k on, in blocks of about
  // block_bytes_ of text.
  void read_task(std::int64_t r0, std::int64_t r1, std::int64_t k, const AnimalIds& ids,
                 const RowLayout& lay, GenotypeStore& store, ReadBuffers& buf) const {
    std::optional<RowGroup> group;
    if (lay.datatype == 2) group.emplace(store, buf.rows, k);
    for (std::int64_t s0 = r0; s0 < r1;) {
      std::int64_t s1 = s0 + 1;
      while (s1 < r1 && offset(s1) - offset(s0) < block_bytes_) ++s1;
      k = read_block(s0, s1, k, ids, lay, store, buf.text, group ? &*group : nullptr);
      s0 = s1;
    }
    if (group) group->flush();
  }

  // The bytes of the file that hold the animal lines [r0, r1): from the start of the file for the
  // first block, up to the next block's first line or (last block) the end of the last line.
  // at_end: the text reaches the end of the file.
  std::string_view block_text(std::int64_t r0, std::int64_t r1, std::vector<char>& buf,
                              bool& at_end) const {
    const long long begin = r0 == 0 ? 0 : offset(r0);
    const bool last = r1 == nlines();
    if (const auto held = src_.held_text()) {
      at_end = last;
      const auto from = std::min(static_cast<std::size_t>(begin), held->size());
      return last ? held->substr(from)
                  : held->substr(from, static_cast<std::size_t>(offset(r1) - begin));
    }
    if (!last) {
      const auto size = static_cast<std::size_t>(offset(r1) - begin);
      if (buf.size() < size) allocate("line buffer of " + name(), [&] { buf.resize(size); });
      const std::size_t got = src_.read_at(begin, buf.data(), size);
      at_end = got < size;
      return {buf.data(), got};
    }
    // The last block: read on until the end of the last line (or of the file).
    const auto last_start = static_cast<std::size_t>(offset(r1 - 1) - begin);
    std::size_t got = 0;
    for (std::size_t want = last_start + (std::size_t{1} << 16);; want *= 2) {
      if (buf.size() < want) allocate("line buffer of " + name(), [&] { buf.resize(want); });
      const std::size_t n =
          src_.read_at(begin + static_cast<long long>(got), buf.data() + got, want - got);
      const std::size_t scanned = std::max(got, last_start);
      got += n;
      at_end = got < want;
      if (at_end || (got > scanned && std::memchr(buf.data() + scanned, '\n', got - scanned)))
        break;
    }
    return {buf.data(), got};
  }

  // The ID-field width of the fixed-width layout, from the first animal line, whether or not
  // its animal is used.
  std::size_t first_line_width(const AnimalIds& ids, std::vector<char>& buf) const {
    bool at_end = false;
    const std::string_view text = block_text(0, std::min<std::int64_t>(1, nlines()), buf, at_end);
    auto pos = static_cast<std::size_t>(offset(0));
    if (pos >= text.size()) return 0;  // the file changed: its lines say so
    const LineContext at{name(), line_no(0), animal(ids, 0)};
    return fixed_id_width(line_at(text, pos), at);
  }

  [[noreturn]] void changed(std::int64_t r) const {
    throw Error(ErrorKind::Malformed,
                line_prefix(name(), line_no(r)) + "the file changed while it was read");
  }

  [[noreturn]] void ended(std::int64_t r, std::int64_t n) const {
    throw Error(ErrorKind::Malformed, name() + " ends after " + grouped(r) + " animal lines, " +
                                          grouped(n) +
                                          " expected (the file changed while it was read)");
  }

  // Reads the animal lines [r0, r1), the used ones into the rows from k on (classes: into the
  // group being packed), and returns the row after the last. Each line must stand where the ID
  // pass found it, with only blank lines between them.
  std::int64_t read_block(std::int64_t r0, std::int64_t r1, std::int64_t k, const AnimalIds& ids,
                          const RowLayout& lay, GenotypeStore& store, std::vector<char>& buf,
                          RowGroup* group) const {
    bool at_end = false;
    const std::string_view text = block_text(r0, r1, buf, at_end);
    const long long base = r0 == 0 ? 0 : offset(r0);
    std::size_t pos = r0 == 0 && text.starts_with(kBom) ? kBom.size() : 0;
    for (std::int64_t r = r0; r < r1;) {
      if (pos >= text.size()) {
        if (at_end) ended(r, ids.nanimals0);
        changed(r);
      }
      const long long start = base + static_cast<long long>(pos);
      const std::string_view line = line_at(text, pos);
      if (pos == text.size() && !at_end && text.back() != '\n') changed(r);
      if (is_blank_line(line)) continue;
      if (start != offset(r)) changed(r);
      // A line that is not used is passed over without looking at its values.
      if (ids.used(r)) {
        const LineContext at{name(), line_no(r), animal(ids, r)};
        if (lay.datatype == 3) {
          read_row(line, lay, at, store.values.data() + k * store.width);
        } else if (group != nullptr) {
          read_row(line, lay, at, group->next());
        } else {
          read_row(line, lay, at, store.codes.data() + k * store.width);
        }
        ++k;
      }
      ++r;
    }
    if (r1 == nlines()) return k;
    // Up to the next block's first line: blank lines only.
    while (pos < text.size()) {
      if (!is_blank_line(line_at(text, pos))) changed(r1);
    }
    if (text.back() != '\n') changed(r1);
    return k;
  }

  template <class T>
  void read_row(std::string_view line, const RowLayout& lay, const LineContext& at, T* row) const {
    if (lay.fixed_width) {
      if constexpr (std::is_same_v<T, std::int8_t>) parse_fixed(line, width_, lay, at, row);
    } else if (!parse_delimited_fast(line, lay, row)) {
      parse_delimited_general(line, lay, at, row);
    }
    recode_row(lay, at, row);
  }

  LineSource src_;
  std::int64_t block_bytes_;
  std::vector<long long> offsets_;  // byte offset of each animal line, as the ID pass found it
  std::vector<long> lines_;         // line number of each animal line
  std::size_t width_ = 0;  // ID-field width of the fixed-width layout, 0 until the first line
};

}  // namespace

std::unique_ptr<GenotypeSource> open_text_source(const std::string& path,
                                                 std::int64_t block_bytes) {
  return std::make_unique<TextGenotypeSource>(path, block_bytes);
}

}  // namespace gm
