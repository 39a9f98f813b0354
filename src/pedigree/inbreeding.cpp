// Inbreeding coefficients. Where the relationships among the live animals (those with offspring
// still to come) fit in kWindowBudget, the recursive tabular method over them alone gives F at a
// cost that does not grow with the depth of the pedigree (relationship_window.hpp): deep
// pedigrees of a million animals, of 50 to 100 generations, in seconds. Wide and shallow
// pedigrees, with too many live animals for that, take the way below, depth by depth.
//
// The indirect method of Colleau (2002, Genet. Sel. Evol. 34:409), applied to inbreeding as by
// Sargolzaei, Iwaisaki and Colleau (2005, J. Anim. Breed. Genet. 122:325).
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

#include "pedigree/inbreeding.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>

#include "linalg/threads.hpp"
#include "pedigree/inbreeding_order.hpp"
#include "pedigree/inbreeding_pair_walk.hpp"
#include "pedigree/inbreeding_sweeps.hpp"
#include "pedigree/relationship_square.hpp"
#include "pedigree/relationship_window.hpp"
#include "support/error.hpp"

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

unsigned threads_of(unsigned threads) {
  if (threads > 0) return threads;
  return static_cast<unsigned>(std::max(1, thread_count()));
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
  run_on_threads(workers, work);
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

// Processor cost, in ns, of one ancestor row value in the sweeps, and of one ancestor in a walk:
// a few ns while a walk's ancestors stay in cache, some 40 once they are tens of thousands spread
// over the pedigree (measured on deep and shallow pedigrees of a million animals).
constexpr double kSweepCost = 2.0;
double walk_cost(double ancestors) {
  return 3.0 + 37.0 * std::min(1.0, ancestors / 65536.0);
}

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
        threads_(threads_of(threads)),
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
    if (method_ != InbreedingMethod::by_depth) return method_ == InbreedingMethod::sweeps;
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
    const bool pays = sweep_cost < matings * ancestors * walk_cost(ancestors);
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
                                            InbreedingCounts* counts, InbreedingMethod method,
                                            std::int64_t window_bytes) {
  if (method == InbreedingMethod::cheaper || method == InbreedingMethod::window) {
    const std::vector<char> keep(sire.size(), 0);
    // The square where it fits (the faster), else the triangle in half the memory.
    RelationshipSquare square(sire, dam, keep);
    if (counts) counts->window_bytes = square.bytes();
    if (method == InbreedingMethod::window || square.bytes() <= window_bytes) {
      if (counts) counts->windowed += static_cast<std::int64_t>(sire.size());
      return square.run(threads);
    }
    RelationshipWindow half(sire, dam, keep);
    if (counts) counts->window_bytes = half.bytes();
    if (half.bytes() <= window_bytes) {
      if (counts) counts->windowed += static_cast<std::int64_t>(sire.size());
      return half.run(threads);
    }
    method = InbreedingMethod::by_depth;
  }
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
