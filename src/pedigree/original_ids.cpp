#include "pedigree/original_ids.hpp"

#include <algorithm>
#include <array>
#include <queue>
#include <unordered_set>

#include "pedigree/pedigree_checks.hpp"
#include "support/error.hpp"
#include "support/quoted.hpp"

namespace gm {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The items of a line, blank-separated within each comma-separated field: a line with a comma is
// split at every comma, so that an empty field (a spreadsheet's empty cell) stays an item.
std::vector<std::string_view> items(std::string_view line) {
  std::vector<std::string_view> out;
  const bool commas = line.find(',') != std::string_view::npos;
  std::size_t p = 0;
  for (;;) {
    const std::size_t end = commas ? std::min(line.find(',', p), line.size()) : line.size();
    const std::size_t before = out.size();
    while (p < end) {
      while (p < end && blank(line[p])) ++p;
      if (p == end) break;
      const std::size_t start = p;
      while (p < end && !blank(line[p])) ++p;
      out.push_back(line.substr(start, p - start));
    }
    if (commas && out.size() == before) out.push_back(std::string_view());
    if (end == line.size()) break;
    p = end + 1;
  }
  return out;
}

bool blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(), blank);
}

struct Line {
  std::string animal, sire, dam;  // keys; sire and dam empty when unknown
  std::int64_t line = 0;          // file line; 0 for a parent without a line of its own
};

std::string where(const std::string& path, std::int64_t line) {
  return "line " + std::to_string(line) + " of " + path;
}

// A key as messages show it: a .fam's family and animal ID joined by an underscore.
std::string shown(std::string key) {
  std::replace(key.begin(), key.end(), '\t', '_');
  return key;
}

std::string codes_text(const std::vector<std::string>& codes) {
  std::string out;
  for (const std::string& c : codes) {
    if (!out.empty()) out += ' ';
    out += quoted(c);
  }
  return out;
}

class LineReader {
 public:
  LineReader(LineSource& src, const PedigreeFormat& format, std::vector<std::string>& warnings)
      : src_(src), format_(format), warnings_(warnings) {}

  // The animals in the order of the file, each once, then the parents without a line of their own.
  std::vector<Line> read() {
    std::string_view text;
    bool first = true;
    while (src_.next(text)) {
      if (blank_line(text)) continue;
      if (first && format_.header) {
        first = false;
        continue;
      }
      first = false;
      add(text);
    }
    if (repeats_ > kMaxNotes) {
      warnings_.push_back(src_.name() + ": " + std::to_string(repeats_ - kMaxNotes) +
                          " more repeated pedigree lines");
    }
    warn_header();
    const std::size_t listed = lines_.size();
    for (std::size_t i = 0; i < listed; ++i) {
      // Copies: adding a line may move the lines.
      for (const std::string& parent : std::array{lines_[i].sire, lines_[i].dam}) {
        if (parent.empty() || first_.contains(parent)) continue;
        first_.emplace(parent, lines_.size());
        lines_.push_back({parent, "", "", 0});
      }
    }
    warn_parents(listed);
    return std::move(lines_);
  }

 private:
  static constexpr int kMaxNotes = 5;

  bool unknown(std::string_view item) const {
    return item.empty() ||
           std::find(format_.unknown.begin(), format_.unknown.end(), item) != format_.unknown.end();
  }

  void add(std::string_view text) {
    const bool fam = format_.layout == PedigreeLayout::Fam;
    const std::string& path = src_.name();
    std::vector<std::string_view> v = items(text);
    const std::int64_t at = src_.line_number();
    if (v.size() < (fam ? 4u : 3u)) {
      throw Error(ErrorKind::Malformed,
                  where(path, at) + ": " + std::to_string(v.size()) +
                      (fam ? " items found, 4 expected (family ID, animal ID, father, mother)"
                           : " items found, 3 expected (animal, sire, dam)"));
    }
    const std::string_view family = fam ? v[0] : std::string_view();
    if (fam) v.erase(v.begin());
    if (v[0].empty()) {
      throw Error(ErrorKind::Malformed, where(path, at) + ": the animal ID is empty");
    }
    if (unknown(v[0])) {
      throw Error(ErrorKind::Malformed,
                  where(path, at) + ": the animal is " + quoted(v[0]) +
                      ", the unknown-parent code (\"$UNKNOWN_PARENT\"); an animal needs an ID");
    }
    const auto key = [&](std::string_view id) {
      return fam ? fam_key(family, id) : std::string(id);
    };
    if (raw_first_[0].empty()) {
      raw_first_ = {std::string(v[0]), std::string(v[1]), std::string(v[2])};
    }
    Line l{key(v[0]), unknown(v[1]) ? "" : key(v[1]), unknown(v[2]) ? "" : key(v[2]), at};
    const auto [it, added] = first_.emplace(l.animal, lines_.size());
    if (!added) {
      const Line& before = lines_[it->second];
      const auto parent = [&](const std::string& p) {
        return quoted(p.empty() ? format_.unknown.front() : shown(p));
      };
      if (before.sire != l.sire || before.dam != l.dam) {
        throw Error(ErrorKind::Inconsistent,
                    where(path, at) + ": animal " + quoted(shown(l.animal)) + " has sire " +
                        parent(l.sire) + " and dam " + parent(l.dam) + ", but line " +
                        std::to_string(before.line) + " gives it sire " + parent(before.sire) +
                        " and dam " + parent(before.dam) + "; list each animal once");
      }
      if (++repeats_ <= kMaxNotes) {
        warnings_.push_back(where(path, at) + ": animal " + quoted(shown(l.animal)) +
                            " repeats line " + std::to_string(before.line) +
                            "; the repeat is passed over");
      }
      return;
    }
    lines_.push_back(std::move(l));
  }

  // A first line whose items name columns and appear on no other line is a header read as an
  // animal with two parents of its own.
  void warn_header() const {
    if (lines_.empty() || lines_[0].sire.empty() || lines_[0].dam.empty()) return;
    const Line& h = lines_[0];
    const int named = names_a_column(raw_first_[0]) + names_a_column(raw_first_[1]) +
                      names_a_column(raw_first_[2]);
    if (named < 2 || first_.contains(h.sire) || first_.contains(h.dam)) return;
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      for (const std::string* p : {&lines_[i].sire, &lines_[i].dam}) {
        if (*p == h.animal || *p == h.sire || *p == h.dam) return;
      }
    }
    warnings_.push_back(where(src_.name(), h.line) + " (" + quoted(raw_first_[0]) + " " +
                        quoted(raw_first_[1]) + " " + quoted(raw_first_[2]) +
                        ") looks like a header naming the columns, but is read as an animal with "
                        "a sire and a dam; set \"$PEDIGREE_HEADER\" 1 to pass over the first "
                        "line");
  }

  // A parent without a line of its own (lines from listed on) is an animal; one that looks like
  // an unknown-parent code, or that is both a sire and a dam of at least half the animals whose
  // parents have no lines, is more likely an unknown parent the run was not told of.
  void warn_parents(std::size_t listed) {
    const std::size_t extra = lines_.size() - listed;
    std::vector<std::int64_t> as_sire(extra), as_dam(extra), offspring(extra), of_founders(extra);
    // The index among the parents without a line, or -1 for a listed animal or none.
    const auto lineless = [&](const std::string& p) -> std::int64_t {
      if (p.empty()) return -1;
      const std::size_t at = first_.at(p);
      return at < listed ? -1 : static_cast<std::int64_t>(at - listed);
    };
    std::int64_t founders = 0;
    for (std::size_t i = 0; i < listed; ++i) {
      const Line& l = lines_[i];
      const std::int64_t s = lineless(l.sire), d = lineless(l.dam);
      if (s >= 0) {
        ++as_sire[s];
        ++offspring[s];
      }
      if (d >= 0) {
        ++as_dam[d];
        if (d != s) ++offspring[d];
      }
      if ((l.sire.empty() || s >= 0) && (l.dam.empty() || d >= 0)) {
        ++founders;
        if (s >= 0) ++of_founders[s];
        if (d >= 0 && d != s) ++of_founders[d];
      }
    }
    const bool fam = format_.layout == PedigreeLayout::Fam;
    for (std::size_t k = 0; k < extra; ++k) {
      const std::string& p = lines_[listed + k].animal;
      const std::string id = fam ? p.substr(p.find('\t') + 1) : p;
      const bool both = as_sire[k] > 0 && as_dam[k] > 0;
      const bool common = both && founders >= 2 && 2 * of_founders[k] >= founders;
      if (!looks_like_unknown_code(id) && !common) continue;
      unknown_like_.insert(p);
      warnings_.push_back(
          src_.name() + ": parent " + quoted(shown(p)) + " has no line of its own and is the " +
          (both             ? "sire or dam"
           : as_sire[k] > 0 ? "sire"
                            : "dam") +
          " of " + std::to_string(offspring[k]) +
          " animals; it looks like an unknown-parent code but is taken as an animal, a common "
          "parent of them all" +
          (fam ? std::string(" (a .fam writes an unknown parent as '0')")
               : "; if it stands for an unknown parent, add it to \"$UNKNOWN_PARENT\" (now " +
                     codes_text(format_.unknown) + ")"));
    }
    std::vector<SelfedLine> selfed;
    for (std::size_t i = 0; i < listed; ++i) {
      const Line& l = lines_[i];
      if (l.sire.empty() || l.sire != l.dam || unknown_like_.contains(l.sire)) continue;
      selfed.push_back({l.line, shown(l.sire)});
    }
    for (std::string& w : selfing_warnings(src_.name(), selfed)) warnings_.push_back(std::move(w));
  }

  LineSource& src_;
  const PedigreeFormat& format_;
  std::vector<std::string>& warnings_;
  std::vector<Line> lines_;
  std::unordered_map<std::string, std::size_t> first_;
  std::unordered_set<std::string> unknown_like_;
  std::array<std::string, 3> raw_first_;  // the items of the first line as written
  int repeats_ = 0;
};

// The names the files give a .fam's animals: the animal IDs, or "FAMILY_ID" where two families
// use one animal ID; the look-ups by animal ID alone of the IDs only one family uses.
void name_fam_animals(PedigreeIds& ids) {
  std::unordered_map<std::string, std::int64_t> by_iid;
  bool shared = false;
  for (std::size_t k = 0; k < ids.original.size(); ++k) {
    const std::string& key = ids.original[k];
    const std::string iid = key.substr(key.find('\t') + 1);
    const auto [it, added] = by_iid.emplace(iid, static_cast<std::int64_t>(k + 1));
    if (!added) {
      it->second = PedigreeIds::kAmbiguous;
      shared = true;
    }
  }
  for (std::string& name : ids.original) {
    name = shared ? shown(name) : name.substr(name.find('\t') + 1);
  }
  ids.number.merge(by_iid);
}

NumberedPedigree number_lines(LineSource& src, const PedigreeFormat& format) {
  const std::string path = src.name();
  NumberedPedigree out;
  const std::vector<Line> lines = LineReader(src, format, out.pedigree.warnings).read();
  const auto n = static_cast<std::int64_t>(lines.size());
  std::unordered_map<std::string, std::int64_t> index;
  index.reserve(lines.size());
  for (std::int64_t i = 0; i < n; ++i) index.emplace(lines[i].animal, i);
  auto parent_of = [&](const std::string& id) { return id.empty() ? -1 : index.at(id); };
  std::vector<std::int64_t> sire(n), dam(n), waiting(n, 0);
  std::vector<std::vector<std::int64_t>> offspring(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    sire[i] = parent_of(lines[i].sire);
    dam[i] = parent_of(lines[i].dam);
    for (const std::int64_t p : {sire[i], dam[i]}) {
      if (p < 0) continue;
      ++waiting[i];
      offspring[p].push_back(i);
    }
  }
  // Parents first, by taking the earliest animal whose parents are all numbered: a pedigree that
  // lists parents first keeps its order, and the parents without a line come before their
  // offspring.
  std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> ready;
  for (std::int64_t i = 0; i < n; ++i) {
    if (waiting[i] == 0) ready.push(i);
  }
  std::vector<std::int64_t> number(n, 0);
  std::vector<std::int64_t> order;
  order.reserve(lines.size());
  while (!ready.empty()) {
    const std::int64_t p = ready.top();
    ready.pop();
    order.push_back(p);
    number[p] = static_cast<std::int64_t>(order.size());
    for (const std::int64_t c : offspring[p]) {
      if (--waiting[c] == 0) ready.push(c);
    }
  }
  if (static_cast<std::int64_t>(order.size()) < n) {
    // Every animal left waits for a parent that waits too: following such parents comes back to an
    // animal already met, and the chain from there is the loop.
    std::int64_t x = 0;
    while (waiting[x] == 0) ++x;
    std::vector<std::int64_t> chain;
    std::vector<std::int64_t> seen_at(n, -1);
    while (seen_at[x] < 0) {
      seen_at[x] = static_cast<std::int64_t>(chain.size());
      chain.push_back(x);
      x = sire[x] >= 0 && waiting[sire[x]] > 0 ? sire[x] : dam[x];
    }
    std::string text;
    for (auto k = static_cast<std::size_t>(seen_at[x]); k < chain.size(); ++k) {
      text += quoted(shown(lines[chain[k]].animal)) + " (line " +
              std::to_string(lines[chain[k]].line) + ") -> ";
    }
    text += quoted(shown(lines[x].animal));
    throw Error(ErrorKind::Malformed, path + ": animal " + quoted(shown(lines[x].animal)) +
                                          " is its own ancestor; the chain of parents: " + text);
  }
  Pedigree& ped = out.pedigree;
  ped.animal.reserve(order.size());
  ped.sire.reserve(order.size());
  ped.dam.reserve(order.size());
  out.ids.original.reserve(order.size());
  for (const std::int64_t i : order) {
    ped.animal.push_back(number[i]);
    ped.sire.push_back(sire[i] < 0 ? 0 : number[sire[i]]);
    ped.dam.push_back(dam[i] < 0 ? 0 : number[dam[i]]);
    out.ids.original.push_back(lines[i].animal);
    out.ids.number.emplace(lines[i].animal, number[i]);
  }
  if (format.layout == PedigreeLayout::Fam) name_fam_animals(out.ids);
  return out;
}

}  // namespace

NumberedPedigree read_numbered_pedigree(LineSource src, const PedigreeFormat& format) {
  return number_lines(src, format);
}

NumberedPedigree read_numbered_pedigree(const std::string& path, const PedigreeFormat& format,
                                        FileDigest* digest) {
  LineSource src(path);
  NumberedPedigree p = number_lines(src, format);
  if (digest != nullptr) *digest = src.digest();
  return p;
}

std::vector<std::string> unknown_codes(const std::string& setting) {
  std::vector<std::string> codes;
  for (const std::string_view item : items(setting)) {
    if (!item.empty()) codes.emplace_back(item);
  }
  if (codes.empty()) codes.emplace_back();
  return codes;
}

}  // namespace gm
