#include "pedigree/original_ids.hpp"

#include <algorithm>
#include <array>
#include <queue>

#include "support/error.hpp"
#include "support/quoted.hpp"

namespace gm {

namespace {

bool separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\f' || c == '\v';
}

// The first count items of a line; fewer when the line holds fewer.
std::vector<std::string_view> items(std::string_view line, std::size_t count) {
  std::vector<std::string_view> out;
  std::size_t p = 0;
  while (out.size() < count) {
    while (p < line.size() && separator(line[p])) ++p;
    if (p == line.size()) break;
    const std::size_t start = p;
    while (p < line.size() && !separator(line[p])) ++p;
    out.push_back(line.substr(start, p - start));
  }
  return out;
}

struct Line {
  std::string animal, sire, dam;  // sire and dam empty when unknown
  std::int64_t line = 0;          // file line; 0 for a parent without a line of its own
};

std::string where(const std::string& path, std::int64_t line) {
  return "line " + std::to_string(line) + " of " + path;
}

// The animals in the order of the file, each once, then the parents without a line of their own.
std::vector<Line> read_lines(LineSource& src, const std::string& unknown, PedigreeLayout layout,
                             std::vector<std::string>& warnings) {
  const bool fam = layout == PedigreeLayout::Fam;
  const std::string& path = src.name();
  std::vector<Line> lines;
  std::unordered_map<std::string, std::size_t> first;
  constexpr int kMaxNotes = 5;
  int repeats = 0;
  std::string_view text;
  while (src.next(text)) {
    std::vector<std::string_view> v = items(text, fam ? 4 : 3);
    if (v.empty()) continue;
    const std::int64_t at = src.line_number();
    if (v.size() < (fam ? 4u : 3u)) {
      throw Error(ErrorKind::Malformed,
                  where(path, at) + ": " + std::to_string(v.size()) +
                      (fam ? " items found, 4 expected (family ID, animal ID, father, mother)"
                           : " items found, 3 expected (animal, sire, dam)"));
    }
    if (fam) v.erase(v.begin());  // the family ID
    if (v[0] == unknown) {
      throw Error(ErrorKind::Malformed,
                  where(path, at) + ": the animal is " + quoted(v[0]) +
                      ", the unknown-parent code (\"$UNKNOWN_PARENT\"); an animal needs an ID");
    }
    Line l{std::string(v[0]), v[1] == unknown ? "" : std::string(v[1]),
           v[2] == unknown ? "" : std::string(v[2]), at};
    const auto [it, added] = first.emplace(l.animal, lines.size());
    if (!added) {
      const Line& before = lines[it->second];
      if (before.sire != l.sire || before.dam != l.dam) {
        throw Error(ErrorKind::Inconsistent,
                    where(path, at) + ": animal " + quoted(l.animal) + " has sire " +
                        quoted(l.sire.empty() ? unknown : l.sire) + " and dam " +
                        quoted(l.dam.empty() ? unknown : l.dam) + ", but line " +
                        std::to_string(before.line) + " gives it sire " +
                        quoted(before.sire.empty() ? unknown : before.sire) + " and dam " +
                        quoted(before.dam.empty() ? unknown : before.dam) +
                        "; list each animal once");
      }
      if (++repeats <= kMaxNotes) {
        warnings.push_back(where(path, at) + ": animal " + quoted(l.animal) + " repeats line " +
                           std::to_string(before.line) + "; the repeat is passed over");
      }
      continue;
    }
    lines.push_back(std::move(l));
  }
  if (repeats > kMaxNotes) {
    warnings.push_back(path + ": " + std::to_string(repeats - kMaxNotes) +
                       " more repeated pedigree lines");
  }
  const std::size_t listed = lines.size();
  for (std::size_t i = 0; i < listed; ++i) {
    // Copies: adding a line may move the lines.
    for (const std::string& parent : std::array{lines[i].sire, lines[i].dam}) {
      if (parent.empty() || first.contains(parent)) continue;
      first.emplace(parent, lines.size());
      lines.push_back({parent, "", "", 0});
    }
  }
  return lines;
}

NumberedPedigree number_lines(LineSource& src, const std::string& unknown, PedigreeLayout layout) {
  const std::string path = src.name();
  NumberedPedigree out;
  const std::vector<Line> lines = read_lines(src, unknown, layout, out.pedigree.warnings);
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
      text += quoted(lines[chain[k]].animal) + " (line " + std::to_string(lines[chain[k]].line) +
              ") -> ";
    }
    text += quoted(lines[x].animal);
    throw Error(ErrorKind::Malformed, path + ": animal " + quoted(lines[x].animal) +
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
  return out;
}

}  // namespace

NumberedPedigree read_numbered_pedigree(LineSource src, const std::string& unknown,
                                        PedigreeLayout layout) {
  return number_lines(src, unknown, layout);
}

NumberedPedigree read_numbered_pedigree(const std::string& path, const std::string& unknown,
                                        FileDigest* digest, PedigreeLayout layout) {
  LineSource src(path);
  NumberedPedigree p = number_lines(src, unknown, layout);
  if (digest != nullptr) *digest = src.digest();
  return p;
}

}  // namespace gm
