// The marker file as text: one line per animal, its first item the marker-file ID, then (delimited
// layout) nskip fields and the values, or (fixed-width layout) one character per code after an ID
// field whose width the first line gives. The ID pass keeps the byte offset of every animal line.

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "input/animal_ids.hpp"
#include "input/genotype_parse.hpp"
#include "input/genotype_source.hpp"
#include "input/line_items.hpp"
#include "textio/error.hpp"
#include "textio/line_source.hpp"
#include "textio/progress.hpp"

namespace gm {

namespace {

class TextGenotypeSource final : public GenotypeSource {
 public:
  explicit TextGenotypeSource(const std::string& path) : src_(path) {}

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
    return a;
  }

  void fill(const AnimalIds& ids, const RowLayout& lay, GenotypeStore& store) override {
    if (offsets_.size() != static_cast<std::size_t>(ids.nanimals0)) {
      throw std::logic_error("the genotypes of " + name() + " are read before its animals");
    }
    src_.rewind();
    width_ = 0;
    std::string_view line;
    std::int64_t k = 0;  // next row
    std::error_code size_error;
    const auto bytes = std::filesystem::file_size(name(), size_error);
    Progress progress("reading genotypes from " + name(),
                      size_error ? 0.0 : static_cast<double>(bytes), Progress::Unit::Bytes);
    for (std::int64_t r = 0; r < ids.nanimals0; ++r) {
      if (Progress::enabled()) {
        progress.update(static_cast<double>(src_.line_offset()),
                        grouped(r) + " of " + grouped(ids.nanimals0) + " animals");
      }
      if (!next_line(line, lay, ids, r)) {
        throw Error(ErrorKind::Malformed, name() + " ends after " + grouped(r) +
                                              " animal lines, " + grouped(ids.nanimals0) +
                                              " expected (the file changed while it was read)");
      }
      if (src_.line_offset() != offsets_[static_cast<std::size_t>(r)]) {
        throw Error(ErrorKind::Malformed, line_prefix(name(), src_.line_number()) +
                                              "the file changed while it was read");
      }
      // A line that is not used is passed over without looking at its values.
      if (!ids.used(r)) continue;
      const LineContext at{name(), src_.line_number(), animal(ids, r)};
      if (lay.datatype == 3) {
        read_row(line, lay, at, store.values.data() + k * store.width);
      } else {
        read_row(line, lay, at, store.codes.data() + k * store.width);
      }
      ++k;
    }
  }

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

  // The next line that holds an item; the first one fixes the ID-field width of the fixed-width
  // layout, whether or not its animal is used.
  bool next_line(std::string_view& line, const RowLayout& lay, const AnimalIds& ids,
                 std::int64_t r) {
    while (src_.next(line)) {
      if (is_blank_line(line)) continue;
      if (lay.fixed_width && width_ == 0) {
        const LineContext at{name(), src_.line_number(), animal(ids, r)};
        width_ = fixed_id_width(line, at);
      }
      return true;
    }
    return false;
  }

  template <class T>
  void read_row(std::string_view line, const RowLayout& lay, const LineContext& at, T* row) {
    if (lay.fixed_width) {
      if constexpr (std::is_same_v<T, std::int8_t>) parse_fixed(line, width_, lay, at, row);
    } else if (!parse_delimited_fast(line, lay, row)) {
      parse_delimited_general(line, lay, at, row);
    }
    recode_row(lay, at, row);
  }

  LineSource src_;
  std::vector<long long> offsets_;  // byte offset of each animal line, as the ID pass found it
  std::size_t width_ = 0;  // ID-field width of the fixed-width layout, 0 until the first line
};

}  // namespace

std::unique_ptr<GenotypeSource> open_text_source(const std::string& path) {
  return std::make_unique<TextGenotypeSource>(path);
}

}  // namespace gm
