// Deep-pedigree benchmark helper.
//   gm_pedigree_bench generate ANIMALS GENERATIONS SEED FIRST_ID > pedigree.dat
//     ANIMALS in GENERATIONS equal generations; generation 0 founders; every later animal has a
//     sire drawn from the first 5 % of the previous generation's males and a dam from its
//     females (within a generation, even offsets are males, odd ones females). IDs FIRST_ID on.
//   gm_pedigree_bench time PEDIGREE LAST RUNS
//     With the animals of the last LAST lines as the genotyped ones, times (wall clock, median of
//     RUNS) reading the pedigree, the inbreeding of their ancestry, the whole indirect A11 and the
//     sparse A-inverse of the whole pedigree, and tells the size of the live window of each (used
//     where it fits, else sweeps and walks) and the elements of A-inverse.
//   gm_pedigree_bench a22i PEDIGREE LAST dense|sparse|cost
//     With the animals of the last LAST lines as the genotyped ones, makes A22-inverse once by
//     one path: dense (the indirect A11, its Cholesky factor, log-determinant and inverse, as the
//     whole run does) or sparse (the Schur complement of the pruned A-inverse, its columns made
//     in blocks of 256 as the writers take them). Prints the wall seconds, the peak memory (run
//     each path in a process of its own), the log-determinant and a checksum of the values. cost:
//     only the estimated cost of both paths and the path a run takes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "linalg/cholesky.hpp"
#include "pedigree/a22_inverse.hpp"
#include "pedigree/ainverse.hpp"
#include "pedigree/ancestry.hpp"
#include "pedigree/inbreeding.hpp"
#include "pedigree/pedigree.hpp"
#include "pedigree/pedigree_index.hpp"
#include "pedigree/relationship_window.hpp"
#include "support/cpu_clock.hpp"
#include "support/error.hpp"

namespace {

int generate(std::int64_t animals, std::int64_t generations, std::uint64_t seed,
             std::int64_t first_id) {
  const std::int64_t size = animals / generations;
  const std::int64_t sires = std::max<std::int64_t>(1, (size + 1) / 2 / 20);  // 5 % of the males
  const std::int64_t females = std::max<std::int64_t>(1, size / 2);
  std::mt19937_64 rng(seed);
  std::string out;
  auto flush = [&] {
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) std::exit(1);
    out.clear();
  };
  for (std::int64_t g = 0; g < generations; ++g) {
    for (std::int64_t k = 0; k < size; ++k) {
      std::int64_t s = 0, d = 0;
      if (g > 0) {
        const std::int64_t prev = first_id + (g - 1) * size;
        s = prev + 2 * static_cast<std::int64_t>(rng() % sires);
        d = prev + 1 + 2 * static_cast<std::int64_t>(rng() % females);
      }
      out += std::to_string(first_id + g * size + k) + ' ' + std::to_string(s) + ' ' +
             std::to_string(d) + '\n';
      if (out.size() > (1 << 20)) flush();
    }
  }
  flush();
  return std::fclose(stdout) == 0 ? 0 : 1;
}

// Wall-clock and processor seconds (all threads) since construction.
struct Stopwatch {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = gm::cpu_seconds();
  void lap(std::vector<double>& walls, std::vector<double>& cpus) {
    walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
    cpus.push_back(gm::cpu_seconds() - cpu);
    *this = Stopwatch();
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

int time_steps(const std::string& path, std::int64_t last, int runs) {
  std::vector<double> read, inbreeding, a11, ainv, read_cpu, inbreeding_cpu, a11_cpu, ainv_cpu;
  std::int64_t nodes = 0, window_f = 0, window_a11 = 0, ainv_animals = 0, ainv_elements = 0;
  for (int r = 0; r < runs; ++r) {
    Stopwatch t;
    const gm::Pedigree ped = gm::read_pedigree(path);
    t.lap(read, read_cpu);
    const std::int64_t n = ped.npdg();
    const std::vector<std::int64_t> idused(ped.animal.begin() + (n - std::min(n, last)),
                                           ped.animal.end());
    {
      const gm::Ancestry an = gm::ancestry(gm::index_pedigree(ped), idused);
      nodes = an.m;
      std::vector<char> keep(static_cast<std::size_t>(an.m), 0);
      window_f = gm::RelationshipWindow(an.sire, an.dam, keep).bytes();
      for (const std::int32_t v : an.node) {
        if (v >= 0) keep[v] = 1;
      }
      window_a11 = gm::RelationshipWindow(an.sire, an.dam, keep).bytes();
      t = Stopwatch();
      const std::vector<double> d = gm::mendelian_variances(an.sire, an.dam);
      t.lap(inbreeding, inbreeding_cpu);
    }
    t = Stopwatch();
    const gm::Matrix a = gm::a11_indirect(ped, idused);
    t.lap(a11, a11_cpu);
    t = Stopwatch();
    const gm::PedigreeAInverse p = gm::pedigree_ainverse(ped);
    t.lap(ainv, ainv_cpu);
    ainv_animals = static_cast<std::int64_t>(p.ids.size());
    ainv_elements = p.ainv.lower.nnz();
  }
  std::printf("ancestry of the genotyped animals: %lld animals\n", static_cast<long long>(nodes));
  auto window = [](const char* what, std::int64_t bytes) {
    std::printf("live window for %s: %.0f MB (%s)\n", what, static_cast<double>(bytes) / 1e6,
                bytes <= gm::kWindowBudget ? "used" : "too large: sweeps and walks");
  };
  window("the inbreeding", window_f);
  window("A11", window_a11);
  std::printf("A-inverse: %lld animals, %lld elements of the lower triangle\n",
              static_cast<long long>(ainv_animals), static_cast<long long>(ainv_elements));
  std::printf("median of %d runs, seconds:        wall    processor\n", runs);
  auto line = [](const char* what, double wall, double cpu) {
    std::printf("  %-28s %9.3f %12.3f\n", what, wall, cpu);
  };
  line("read pedigree", median(read), median(read_cpu));
  line("inbreeding step", median(inbreeding), median(inbreeding_cpu));
  line("A11 (indirect, all steps)", median(a11), median(a11_cpu));
  line("pedigree phase (read + A11)", median(read) + median(a11),
       median(read_cpu) + median(a11_cpu));
  line("A-inverse (whole pedigree)", median(ainv), median(ainv_cpu));
  return 0;
}

int a22_inverse(const std::string& path, std::int64_t last, const std::string& mode) {
  const gm::Pedigree ped = gm::read_pedigree(path);
  const std::int64_t npdg = ped.npdg();
  const std::vector<std::int64_t> idused(ped.animal.begin() + (npdg - std::min(npdg, last)),
                                         ped.animal.end());
  const gm::A22Sizes sizes = gm::a22_sizes(ped, idused);
  const auto start = std::chrono::steady_clock::now();
  const auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double logdet = 0.0, sum = 0.0, made = 0.0;
  const std::int64_t n = static_cast<std::int64_t>(idused.size());
  if (mode == "dense") {
    gm::Matrix a = gm::a11_indirect(ped, idused);
    made = seconds();
    if (gm::cholesky_factor(a) != 0) throw gm::Error(gm::ErrorKind::Degenerate, "A22 singular");
    logdet = gm::log_determinant_from_factor(a);
    gm::cholesky_inverse(a);
    gm::fill_lower_from_upper(a);
    for (std::int64_t k = 0; k < n * n; ++k) sum += a.data()[k];
  } else {
    gm::A22Cost cost;
    const auto s = gm::SparseA22Inverse::make(
        ped, idused, mode == "cost" ? gm::A22Path::Cheaper : gm::A22Path::Sparse, &cost);
    if (mode == "cost") {
      std::printf("estimated cost: sparse %.3g, dense %.3g (ratio %.3g): %s path\n", cost.sparse,
                  cost.dense, cost.sparse / cost.dense, s ? "sparse" : "dense");
      return 0;
    }
    if (!s) throw gm::Error(gm::ErrorKind::Degenerate, "A22 singular");
    made = seconds();
    std::printf("W: %lld dense rows, %lld sparse elements\n", static_cast<long long>(s->dense_rows()),
                static_cast<long long>(s->sparse_elements()));
    logdet = s->log_determinant();
    constexpr std::int64_t kBlock = 256;
    std::vector<double> cols(static_cast<std::size_t>(n * kBlock));
    for (std::int64_t c0 = 0; c0 < n; c0 += kBlock) {
      const std::int64_t c1 = std::min(n, c0 + kBlock);
      s->columns(c0, c1, cols.data());
      for (std::int64_t k = 0; k < n * (c1 - c0); ++k) sum += cols[k];
    }
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%s: genotyped %lld, pruned pedigree %lld, set-up %.3f s, total %.3f s, peak %.0f MB, "
              "logdet %.12g, sum %.12g\n",
              mode.c_str(), static_cast<long long>(sizes.ngenotyped),
              static_cast<long long>(sizes.npruned), made, seconds(),
              static_cast<double>(ru.ru_maxrss) / 1024.0, logdet, sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  try {
    if (what == "generate" && argc == 6) {
      return generate(std::atoll(argv[2]), std::atoll(argv[3]), std::strtoull(argv[4], nullptr, 10),
                      std::atoll(argv[5]));
    }
    if (what == "time" && argc == 5)
      return time_steps(argv[2], std::atoll(argv[3]), std::atoi(argv[4]));
    if (what == "a22i" && argc == 5) return a22_inverse(argv[2], std::atoll(argv[3]), argv[4]);
  } catch (const gm::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: gm_pedigree_bench generate ANIMALS GENERATIONS SEED FIRST_ID\n"
               "       gm_pedigree_bench time PEDIGREE LAST RUNS\n"
               "       gm_pedigree_bench a22i PEDIGREE LAST dense|sparse|cost\n");
  return 2;
}
