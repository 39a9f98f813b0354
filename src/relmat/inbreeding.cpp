// Inbreeding by the indirect method of Colleau (2002, Genet. Sel. Evol. 34:409), applied to
// inbreeding as by Sargolzaei, Iwaisaki and Colleau (2005, J. Anim. Breed. Genet. 122:325).
// F of an offspring of s and d is A(s, d) / 2, and with A = T D T' the column A e_s of a parent s
// is two sweeps: y = T' e_s through the ancestors of s, then w = T D y through the ancestors of the
// mates of s, where w(d) = A(s, d) for every mate d at once. The cost is about two passes over
// the ancestors per parent instead of one per mating (the method of Meuwissen and Luo), which in
// a deep pedigree, where nearly every older animal is an ancestor, is minutes against seconds.
//
// Columns of up to 64 parents are swept together, one row of values per ancestor, so that the
// ancestors the parents of a block share -- nearly all of them in a deep pedigree -- are visited
// once per block, and blocks run on all cores. The animals are renumbered by depth (0 for an
// animal without known parents, else one more than its deeper parent): a column s uses D of s and
// its ancestors only, hence F of animals shallower than s, so every column of one depth can run as
// soon as the shallower animals have their F.
//
// Where the matings have few ancestors (the first depths of every pedigree, all of a shallow one)
// a walk of Meuwissen and Luo per mating is several times cheaper than sweeps through a block's
// ancestors, so each depth takes the method that a count of ancestors on a few walks says is
// cheaper. Each mating's arithmetic is the same whichever block or thread runs it, so the result
// does not depend on the number of threads.

#include "relmat/inbreeding.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <thread>

#include "relmat/inbreeding_pair_walk.hpp"
#include "textio/error.hpp"

namespace gm {

namespace {

// Columns per sweep: up to 64 (fewer passes over the ancestors), as many as keep one work area
// within about 256 MB, a multiple of 8 (whole cache lines per row). It depends on the pedigree
// only, never on the number of threads, and so do the results.
constexpr std::int64_t kAreaBudget = std::int64_t{256} << 20;
std::int64_t sweep_width(std::int64_t n) {
  return std::clamp<std::int64_t>(kAreaBudget / (8 * (n + 1)) / 8 * 8, 8, 64);
}

// Threads that sweep at once: all, as long as their work areas stay within about 512 MB.
unsigned sweep_workers(std::int64_t n, std::int64_t width, unsigned threads) {
  const std::int64_t area = 8 * (n + 1) * width;
  return static_cast<unsigned>(
      std::clamp<std::int64_t>(2 * kAreaBudget / area, 1, static_cast<std::int64_t>(threads)));
}

// The pedigree renumbered by depth; within a depth by sire and dam, so that the rows of the
// parents of neighbouring animals lie close together.
struct DepthOrder {
  std::int32_t n = 0;
  std::vector<std::int32_t> old_of;     // former number of each animal
  std::vector<std::int32_t> sire, dam;  // n (a row of zeros in the sweeps) when unknown
  std::vector<std::int32_t> level;      // first animal of each depth, then n
  std::vector<std::int32_t> depth;
};

DepthOrder depth_order(const std::vector<std::int32_t>& sire,
                       const std::vector<std::int32_t>& dam) {
  DepthOrder o;
  o.n = static_cast<std::int32_t>(sire.size());
  const std::int32_t n = o.n;
  std::vector<std::int32_t> depth(n, 0);
  std::int32_t deepest = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (sire[i] >= 0) depth[i] = std::max(depth[i], depth[sire[i]] + 1);
    if (dam[i] >= 0) depth[i] = std::max(depth[i], depth[dam[i]] + 1);
    deepest = std::max(deepest, depth[i]);
  }
  o.level.assign(static_cast<std::size_t>(deepest) + 2, 0);
  for (const std::int32_t k : depth) ++o.level[k + 1];
  for (std::size_t k = 1; k < o.level.size(); ++k) o.level[k] += o.level[k - 1];
  o.old_of.resize(n);
  {
    std::vector<std::int32_t> next(o.level.begin(), o.level.end() - 1);
    for (std::int32_t i = 0; i < n; ++i) o.old_of[next[depth[i]]++] = i;
  }
  std::vector<std::int32_t> new_of(n);
  o.depth.resize(n);
  for (std::int32_t v = 0; v < n; ++v) o.depth[v] = depth[o.old_of[v]];
  o.sire.resize(n);
  o.dam.resize(n);
  auto renumbered = [&](std::int32_t p) { return p >= 0 ? new_of[p] : n; };
  for (std::size_t k = 0; k + 1 < o.level.size(); ++k) {
    // The parents lie in shallower levels, whose new numbers are known.
    const auto first = o.old_of.begin() + o.level[k], last = o.old_of.begin() + o.level[k + 1];
    std::sort(first, last, [&](std::int32_t a, std::int32_t b) {
      const std::int32_t sa = renumbered(sire[a]), sb = renumbered(sire[b]);
      if (sa != sb) return sa < sb;
      const std::int32_t da = renumbered(dam[a]), db = renumbered(dam[b]);
      return da != db ? da < db : a < b;
    });
    for (std::int32_t v = o.level[k]; v < o.level[k + 1]; ++v) {
      const std::int32_t i = o.old_of[v];
      new_of[i] = v;
      o.sire[v] = renumbered(sire[i]);
      o.dam[v] = renumbered(dam[i]);
    }
  }
  return o;
}

// The distinct matings, as (column parent, other parent), sorted by column. The column is the
// parent with more mates, so that one sweep serves as many matings as possible.
struct Matings {
  std::vector<std::uint64_t> key;     // column << 32 | other
  std::vector<std::int32_t> of_node;  // mating of each animal's parents, -1 when one is unknown
  // The column is the sire of the mating's first offspring (in the given order): a walk starts
  // from that sire, so that it sums in the order it always has.
  std::vector<char> column_is_sire;
};

std::uint64_t pack(std::int32_t column, std::int32_t other) {
  return static_cast<std::uint64_t>(column) << 32 | static_cast<std::uint32_t>(other);
}
std::int32_t column_of(std::uint64_t key) {
  return static_cast<std::int32_t>(key >> 32);
}
std::int32_t other_of(std::uint64_t key) {
  return static_cast<std::int32_t>(key & 0xffffffffu);
}

Matings matings(const DepthOrder& o) {
  const std::int32_t n = o.n;
  std::vector<std::uint64_t> unordered;
  for (std::int32_t v = 0; v < n; ++v) {
    if (o.sire[v] < n && o.dam[v] < n) {
      unordered.push_back(pack(std::min(o.sire[v], o.dam[v]), std::max(o.sire[v], o.dam[v])));
    }
  }
  std::sort(unordered.begin(), unordered.end());
  unordered.erase(std::unique(unordered.begin(), unordered.end()), unordered.end());
  std::vector<std::int32_t> mates(n, 0);
  for (const std::uint64_t k : unordered) {
    ++mates[column_of(k)];
    if (other_of(k) != column_of(k)) ++mates[other_of(k)];
  }
  auto oriented = [&](std::int32_t a, std::int32_t b) {
    const std::int32_t lo = std::min(a, b), hi = std::max(a, b);
    return mates[hi] > mates[lo] ? pack(hi, lo) : pack(lo, hi);
  };
  Matings m;
  m.key.reserve(unordered.size());
  for (const std::uint64_t k : unordered) m.key.push_back(oriented(column_of(k), other_of(k)));
  std::sort(m.key.begin(), m.key.end());
  m.of_node.assign(n, -1);
  m.column_is_sire.assign(m.key.size(), 0);
  std::vector<std::int32_t> first(m.key.size(), n);
  for (std::int32_t v = 0; v < n; ++v) {
    if (o.sire[v] < n && o.dam[v] < n) {
      const auto it = std::lower_bound(m.key.begin(), m.key.end(), oriented(o.sire[v], o.dam[v]));
      const auto p = static_cast<std::int32_t>(it - m.key.begin());
      m.of_node[v] = p;
      if (o.old_of[v] < first[p]) {
        first[p] = o.old_of[v];
        m.column_is_sire[p] = column_of(*it) == o.sire[v];
      }
    }
  }
  return m;
}

// One thread's work area: a row of `width` values per animal (and the row of zeros n), and the
// marks of the ancestors met in the current block.
class ColumnSweeps {
 public:
  ColumnSweeps(const DepthOrder& o, const std::vector<double>& d, std::int64_t width)
      : o_(o), d_(d), width_(width) {
    const std::size_t rows = static_cast<std::size_t>(o.n) + 1;
    store_ = allocate("inbreeding work area", [&] {
      return std::vector<double>(rows * width_ + 8, 0.0);  // + 8: room to align to 64 bytes
    });
    const auto misalign = reinterpret_cast<std::uintptr_t>(store_.data()) % 64;
    w_ = store_.data() + (misalign ? (64 - misalign) / sizeof(double) : 0);
    up_mark_.assign(o.n, 0);
    down_mark_.assign(o.n, 0);
    list_.reserve(o.n);
    columns_.reserve(width_);
  }

  // A(column, other) of the matings key[begin .. end), which hold at most width columns, into
  // a[begin .. end).
  void run(const std::vector<std::uint64_t>& key, std::size_t begin, std::size_t end, double* a) {
    columns_.clear();
    for (std::size_t p = begin; p < end; ++p) {
      if (columns_.empty() || columns_.back() != column_of(key[p])) {
        columns_.push_back(column_of(key[p]));
      }
    }
    // Only the lanes in use, in whole cache lines.
    lanes_ =
        std::min<std::int64_t>(width_, (static_cast<std::int64_t>(columns_.size()) + 7) / 8 * 8);
    ++up_epoch_;
    collect(columns_, up_mark_, up_epoch_, true);
    for (std::size_t c = 0; c < columns_.size(); ++c) row(columns_[c])[c] = 1.0;
    in_order(up_mark_, up_epoch_);
    up();

    others_.clear();
    for (std::size_t p = begin; p < end; ++p) others_.push_back(other_of(key[p]));
    ++down_epoch_;
    collect(others_, down_mark_, down_epoch_, false);
    in_order(down_mark_, down_epoch_);
    down();

    std::size_t c = 0;
    for (std::size_t p = begin; p < end; ++p) {
      if (column_of(key[p]) != columns_[c]) ++c;
      a[p] = row(other_of(key[p]))[c];
    }
  }

 private:
  double* row(std::int32_t v) { return w_ + static_cast<std::size_t>(v) * width_; }

  // The given animals and all their ancestors into list_, each once; for the up sweep their rows
  // start at zero.
  void collect(const std::vector<std::int32_t>& from, std::vector<std::uint32_t>& mark,
               std::uint32_t epoch, bool zero) {
    list_.clear();
    auto reach = [&](std::int32_t v) {
      if (v == o_.n || mark[v] == epoch) return;
      mark[v] = epoch;
      list_.push_back(v);
      if (zero) std::fill(row(v), row(v) + lanes_, 0.0);
    };
    for (const std::int32_t v : from) reach(v);
    for (std::size_t k = 0; k < list_.size(); ++k) {
      const std::int32_t v = list_[k];
      reach(o_.sire[v]);
      reach(o_.dam[v]);
    }
  }

  // Sorts list_ oldest first: by a pass over the marks when the ancestors are a large share of
  // the animals up to the youngest (a deep pedigree), else by sorting.
  void in_order(const std::vector<std::uint32_t>& mark, std::uint32_t epoch) {
    const std::int32_t top = *std::max_element(list_.begin(), list_.end());
    if (static_cast<std::int64_t>(list_.size()) * 16 < top) {
      std::sort(list_.begin(), list_.end());
      return;
    }
    list_.clear();
    for (std::int32_t v = 0; v <= top; ++v) {
      if (mark[v] == epoch) list_.push_back(v);
    }
  }

  // y = T' x: from the youngest ancestor down, each passes half of its row to each parent.
  void up() {
    for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
      const std::int32_t v = *it;
      const double* __restrict r = row(v);
      for (const std::int32_t p : {o_.sire[v], o_.dam[v]}) {
        if (p == o_.n) continue;
        double* __restrict rp = row(p);
        for (std::int64_t c = 0; c < lanes_; ++c) rp[c] += 0.5 * r[c];
      }
    }
  }

  // w = T D y: from the oldest up, D times the animal's own y (zero off the up sweep's ancestors)
  // plus the mean of its parents' w.
  void down() {
    for (const std::int32_t v : list_) {
      double* __restrict r = row(v);
      const double* __restrict s = row(o_.sire[v]);
      const double* __restrict d = row(o_.dam[v]);
      if (up_mark_[v] == up_epoch_) {
        const double dv = d_[v];
        for (std::int64_t c = 0; c < lanes_; ++c) r[c] = dv * r[c] + 0.5 * (s[c] + d[c]);
      } else {
        for (std::int64_t c = 0; c < lanes_; ++c) r[c] = 0.5 * (s[c] + d[c]);
      }
    }
  }

  const DepthOrder& o_;
  const std::vector<double>& d_;
  const std::int64_t width_;
  std::int64_t lanes_ = 0;  // values of each row in use for the current block
  std::vector<double> store_;
  double* w_ = nullptr;
  std::vector<std::uint32_t> up_mark_, down_mark_;
  std::uint32_t up_epoch_ = 0, down_epoch_ = 0;
  std::vector<std::int32_t> list_, columns_, others_;
};

unsigned thread_count(unsigned threads) {
  if (threads > 0) return threads;
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs job(worker, item) for item in [0, count) on up to `workers` threads, `chunk` items at a
// time. An exception of a job (an allocation that fails) stops the others and is rethrown here.
template <class Job>
void parallel_for(std::size_t count, unsigned workers, std::size_t chunk, const Job& job) {
  workers = static_cast<unsigned>(std::min<std::size_t>(workers, (count + chunk - 1) / chunk));
  std::atomic<std::size_t> taken{0};
  std::vector<std::exception_ptr> failed(workers);
  auto work = [&](unsigned worker) {
    try {
      for (std::size_t first; (first = taken.fetch_add(chunk)) < count;) {
        for (std::size_t i = first; i < std::min(count, first + chunk); ++i) job(worker, i);
      }
    } catch (...) {
      failed[worker] = std::current_exception();
      taken = count;
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < workers; ++t) helpers.emplace_back(work, t);
  work(0);
  for (std::thread& h : helpers) h.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

// Processor cost, in ns, of one ancestor in a walk and of one ancestor row value in the sweeps
// (measured on deep and shallow pedigrees of a million animals).
constexpr double kWalkCost = 3.0, kSweepCost = 2.0;

class Inbreeding {
 public:
  Inbreeding(const std::vector<std::int32_t>& sire, const std::vector<std::int32_t>& dam,
             unsigned threads, InbreedingMethod method)
      : method_(method),
        o_(depth_order(sire, dam)),
        m_(matings(o_)),
        n_(o_.n),
        a_(m_.key.size()),
        f_(n_, 0.0),
        d_(n_, 1.0),
        threads_(thread_count(threads)),
        width_(sweep_width(n_)),
        sweeps_(threads_),
        walks_(threads_) {
    form_blocks();
    form_stages();
  }

  // Depth by depth: F and D of the animals of depth k (their parents' matings are done), then
  // the matings whose sweeps or walks need D up to depth k.
  std::vector<double> run(InbreedingCounts* counts) {
    std::size_t next_block = 0;
    const std::size_t levels = o_.level.size() - 1;
    sweep_level_.assign(levels, 0);
    for (std::size_t k = 0; k < levels; ++k) {
      set_level(k);
      const std::size_t first = next_block;
      while (next_block + 1 < block_.size() &&
             o_.depth[column_of(m_.key[block_[next_block]])] == static_cast<std::int32_t>(k)) {
        ++next_block;
      }
      if (next_block > first && sweeps_pay(k, first, next_block)) {
        sweep_level_[k] = 1;
        sweep(first, next_block);
        if (counts) counts->swept += static_cast<std::int64_t>(block_[next_block] - block_[first]);
      }
      walk(k);
    }
    if (counts) counts->walked += walked_;
    std::vector<double> f(n_);
    for (std::int32_t v = 0; v < n_; ++v) f[o_.old_of[v]] = f_[v];
    return f;
  }

 private:
  // Blocks of up to width_ consecutive columns of one depth (the columns are numbered by depth,
  // so the blocks of one depth are consecutive too).
  void form_blocks() {
    block_.assign(1, 0);
    for (std::size_t p = 1, columns = 1; p < m_.key.size(); ++p) {
      const std::int32_t c = column_of(m_.key[p]), before = column_of(m_.key[p - 1]);
      if (c == before) continue;
      if (static_cast<std::int64_t>(columns) == width_ || o_.depth[c] != o_.depth[before]) {
        block_.push_back(p);
        columns = 0;
      }
      ++columns;
    }
    if (!m_.key.empty()) block_.push_back(m_.key.size());
  }

  // The matings by the depth of the deeper parent: a walk needs D of both parents' ancestors.
  void form_stages() {
    stage_.assign(o_.level.size(), 0);
    auto deeper = [&](std::uint64_t key) {
      return std::max(o_.depth[column_of(key)], o_.depth[other_of(key)]);
    };
    for (const std::uint64_t key : m_.key) ++stage_[deeper(key) + 1];
    for (std::size_t k = 1; k < stage_.size(); ++k) stage_[k] += stage_[k - 1];
    by_stage_.resize(m_.key.size());
    std::vector<std::size_t> next(stage_.begin(), stage_.end() - 1);
    for (std::size_t p = 0; p < m_.key.size(); ++p) by_stage_[next[deeper(m_.key[p])]++] = p;
  }

  void set_level(std::size_t k) {
    for (std::int32_t v = o_.level[k]; v < o_.level[k + 1]; ++v) {
      const std::int32_t s = o_.sire[v], t = o_.dam[v];
      if (m_.of_node[v] >= 0) {
        f_[v] = 0.5 * a_[m_.of_node[v]];
        d_[v] = 0.5 - 0.25 * (f_[s] + f_[t]);
      } else if (s < n_ || t < n_) {
        d_[v] = 0.75 - 0.25 * f_[s < n_ ? s : t];
      }
    }
  }

  PairWalk& walker(unsigned t) {
    if (!walks_[t]) walks_[t] = std::make_unique<PairWalk>(o_.sire, o_.dam, o_.depth);
    return *walks_[t];
  }

  // Whether the sweeps of the columns of depth k (blocks [first, last)) cost less than a walk per
  // mating. The ancestors of a mating are counted on a few walks; the sweeps visit the ancestors
  // of a block's columns and of their mates, at most every shallower animal.
  bool sweeps_pay(std::size_t k, std::size_t first, std::size_t last) {
    if (method_ != InbreedingMethod::cheaper) return method_ == InbreedingMethod::sweeps;
    // Once the ancestors of a mating are most of the shallower animals, they mostly stay so deeper
    // down: the count is then taken again only every 8 depths.
    if (saturated_ && k % 8 != 0) return true;
    const std::size_t begin = block_[first], end = block_[last];
    constexpr std::size_t kSamples = 8;
    double ancestors = 0.0;
    std::size_t sampled = 0;
    for (std::size_t i = 0; i < kSamples; ++i) {
      const std::size_t p = begin + (end - begin) * i / kSamples;
      if (o_.depth[other_of(m_.key[p])] > static_cast<std::int32_t>(k)) continue;
      walker(0).relationship(column_of(m_.key[p]), other_of(m_.key[p]), d_, f_);
      ancestors += static_cast<double>(walker(0).visited());
      ++sampled;
    }
    if (sampled == 0) return true;
    ancestors /= static_cast<double>(sampled);
    const double matings = static_cast<double>(end - begin);
    const double blocks = static_cast<double>(last - first);
    const double shallower = o_.level[k];
    std::size_t columns = 1;
    for (std::size_t p = begin + 1; p < end; ++p) {
      columns += column_of(m_.key[p]) != column_of(m_.key[p - 1]);
    }
    const double columns_per_block = static_cast<double>(columns) / blocks;
    const double up = std::min(shallower, columns_per_block * ancestors / 2.0) + columns_per_block;
    const double down = std::min(shallower, matings / blocks * ancestors / 2.0) + matings / blocks;
    const double lanes = std::ceil(columns_per_block / 8.0) * 8.0;
    const double sweep_cost = blocks * (up + down) * lanes * kSweepCost;
    const bool pays = sweep_cost < matings * ancestors * kWalkCost;
    saturated_ = pays && ancestors / 2.0 > 0.5 * shallower;
    return pays;
  }

  void sweep(std::size_t first, std::size_t last) {
    const unsigned workers = static_cast<unsigned>(
        std::min<std::size_t>(sweep_workers(n_, width_, threads_), last - first));
    for (unsigned t = 0; t < workers; ++t) {
      if (!sweeps_[t]) sweeps_[t] = std::make_unique<ColumnSweeps>(o_, d_, width_);
    }
    parallel_for(last - first, workers, 1, [&](unsigned t, std::size_t b) {
      sweeps_[t]->run(m_.key, block_[first + b], block_[first + b + 1], a_.data());
    });
  }

  // The matings of stage k whose columns were not swept, one walk each.
  void walk(std::size_t k) {
    std::vector<std::size_t>& todo = todo_;
    todo.clear();
    for (std::size_t i = stage_[k]; i < stage_[k + 1]; ++i) {
      const std::size_t p = by_stage_[i];
      if (!sweep_level_[o_.depth[column_of(m_.key[p])]]) todo.push_back(p);
    }
    walked_ += static_cast<std::int64_t>(todo.size());
    if (todo.empty()) return;
    for (unsigned t = 0; t < std::min<std::size_t>(threads_, todo.size()); ++t) walker(t);
    parallel_for(todo.size(), threads_, 256, [&](unsigned t, std::size_t i) {
      const std::size_t p = todo[i];
      const std::int32_t c = column_of(m_.key[p]), x = other_of(m_.key[p]);
      a_[p] = m_.column_is_sire[p] ? walks_[t]->relationship(c, x, d_, f_)
                                   : walks_[t]->relationship(x, c, d_, f_);
    });
  }

  const InbreedingMethod method_;
  const DepthOrder o_;
  const Matings m_;
  const std::int32_t n_;
  std::vector<double> a_, f_, d_;  // A of each mating; F and D of each animal
  const unsigned threads_;
  const std::int64_t width_;
  std::vector<std::size_t> block_;             // first mating of each block, then the end
  std::vector<std::size_t> stage_, by_stage_;  // matings by the depth of the deeper parent
  std::vector<char> sweep_level_;              // columns of this depth were swept
  std::vector<std::size_t> todo_;
  std::int64_t walked_ = 0;
  bool saturated_ = false;  // sweeps chosen where ancestors are most of the shallower animals
  std::vector<std::unique_ptr<ColumnSweeps>> sweeps_;
  std::vector<std::unique_ptr<PairWalk>> walks_;
};

}  // namespace

std::vector<double> inbreeding_coefficients(const std::vector<std::int32_t>& sire,
                                            const std::vector<std::int32_t>& dam, unsigned threads,
                                            InbreedingCounts* counts, InbreedingMethod method) {
  return Inbreeding(sire, dam, threads, method).run(counts);
}

std::vector<double> mendelian_variances(const std::vector<std::int32_t>& sire,
                                        const std::vector<std::int32_t>& dam, unsigned threads) {
  const std::vector<double> f = inbreeding_coefficients(sire, dam, threads);
  std::vector<double> d(sire.size(), 1.0);
  for (std::size_t i = 0; i < sire.size(); ++i) {
    if (sire[i] >= 0 && dam[i] >= 0) {
      d[i] = 0.5 - 0.25 * (f[sire[i]] + f[dam[i]]);
    } else if (sire[i] >= 0 || dam[i] >= 0) {
      d[i] = 0.75 - 0.25 * f[sire[i] >= 0 ? sire[i] : dam[i]];
    }
  }
  return d;
}

}  // namespace gm
