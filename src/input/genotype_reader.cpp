#include "input/genotype_reader.hpp"

#include <string_view>
#include <type_traits>

#include "input/genotype_parse.hpp"
#include "input/line_items.hpp"
#include "textio/error.hpp"
#include "textio/line_source.hpp"

namespace gm {

namespace {

RowLayout row_layout(const Settings& s, std::int32_t nloci0) {
  if (s.datatype < 1 || s.datatype > 3) {
    throw Error(ErrorKind::Settings,
                "$DATATYPE " + std::to_string(s.datatype) + " is not 1, 2 or 3");
  }
  if (s.delimiter < 0) {
    throw Error(ErrorKind::Settings, "$DELIMITER " + std::to_string(s.delimiter) +
                                         " is negative; 0 is fixed width, 1 or more delimited");
  }
  const bool delimited = s.delimiter >= 1 || s.datatype == 3;
  if (delimited && s.nskip < 0) {
    throw Error(ErrorKind::Settings, "$NSKIP " + std::to_string(s.nskip) + " is negative");
  }
  RowLayout lay;
  lay.datatype = s.datatype;
  lay.nskip = delimited ? s.nskip : 0;  // fields after the ID lie inside a fixed-width ID field
  lay.nvalues = s.datatype == 1 ? 2 * std::int64_t{nloci0} : nloci0;
  lay.a1a1code = s.a1a1code;
  lay.misscodei = s.misscodei;
  lay.misscoder = static_cast<double>(s.misscodei);  // what misscoder holds once settings are set
  return lay;
}

GenotypeStore empty_store(const RowLayout& lay, const AnimalIds& ids, std::int32_t nloci0) {
  GenotypeStore g;
  g.datatype = lay.datatype;
  g.nanimals = ids.nanimals();
  g.nloci0 = nloci0;
  g.width = lay.nvalues;
  const auto size = static_cast<std::size_t>(g.nanimals) * static_cast<std::size_t>(g.width);
  switch (lay.datatype) {
    case 1:
      allocate("xmk2", [&] { g.codes.resize(size); });
      break;
    case 2:
      allocate("xmk0i", [&] { g.codes.resize(size); });
      break;
    default:
      allocate("xmk0", [&] { g.values.resize(size); });
      break;
  }
  allocate("idnum", [&] { g.idnum = ids.idused; });
  return g;
}

// Reads the used lines of the marker file, one row each, in line order.
class RowFiller {
 public:
  RowFiller(const Settings& s, const AnimalIds& ids, const RowLayout& lay, GenotypeStore& g)
      : ids_(ids),
        lay_(lay),
        g_(g),
        src_(s.mkfile),
        fixed_(s.delimiter == 0 && lay.datatype != 3) {}

  void run() {
    std::string_view line;
    std::int64_t k = 0;  // next row
    for (std::int64_t r = 0; r < ids_.nanimals0; ++r) {
      if (!next_line(line, r)) {
        throw Error(ErrorKind::Malformed, src_.name() + " ends after " + grouped(r) +
                                              " animal lines, " + grouped(ids_.nanimals0) +
                                              " expected (the file changed while it was read)");
      }
      // A line that is not used is passed over without looking at its values.
      if (!ids_.used(r)) continue;
      const LineContext at{src_.name(), src_.line_number(), animal(r)};
      if (lay_.datatype == 3) {
        read_row(line, at, g_.values.data() + k * g_.width);
      } else {
        read_row(line, at, g_.codes.data() + k * g_.width);
      }
      ++k;
    }
  }

 private:
  // The marker-file ID of line r, for messages.
  std::string_view animal(std::int64_t r) const {
    const auto i = static_cast<std::size_t>(r);
    return i < ids_.idori.size() ? std::string_view(ids_.idori[i]) : std::string_view();
  }

  // The next line that holds an item; the first one fixes the ID-field width of the fixed-width
  // layout, whether or not its animal is used.
  bool next_line(std::string_view& line, std::int64_t r) {
    while (src_.next(line)) {
      if (is_blank_line(line)) continue;
      if (fixed_ && w_ == 0) {
        const LineContext at{src_.name(), src_.line_number(), animal(r)};
        w_ = fixed_id_width(line, at);
      }
      return true;
    }
    return false;
  }

  template <class T>
  void read_row(std::string_view line, const LineContext& at, T* row) {
    if (fixed_) {
      if constexpr (std::is_same_v<T, std::int8_t>) parse_fixed(line, w_, lay_, at, row);
    } else if (!parse_delimited_fast(line, lay_, row)) {
      parse_delimited_general(line, lay_, at, row);
    }
    recode_row(lay_, at, row);
  }

  const AnimalIds& ids_;
  const RowLayout& lay_;
  GenotypeStore& g_;
  LineSource src_;
  bool fixed_;
  std::size_t w_ = 0;  // ID-field width of the fixed-width layout, 0 until the first line
};

}  // namespace

GenotypeStore read_genotypes(const Settings& s, const AnimalIds& ids, std::int32_t nloci0) {
  const RowLayout lay = row_layout(s, nloci0);
  GenotypeStore g = empty_store(lay, ids, nloci0);
  RowFiller(s, ids, lay, g).run();
  return g;
}

}  // namespace gm
