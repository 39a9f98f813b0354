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
//   gm_pedigree_bench ainverse PEDIGREE WINDOW_MB RUNS
//     Times the sparse A-inverse of the whole pedigree with the given budget for the live window
//     of the parents' inbreeding (0: sweeps and walks), and tells which method served.
//   gm_pedigree_bench accuracy GENERATIONS SIZE SEED
//     On a pedigree of the simulator's design (SIZE animals a generation, a quarter of the males
//     as sires, a fifth of the parents from two generations back, 5 % unknown), F of every animal
//     by the live window and by the sweeps and walks against the method of Meuwissen and Luo in
//     long double: the largest errors and their mean.
//   gm_pedigree_bench a22i PEDIGREE LAST dense|sparse|cost
//     With the animals of the last LAST lines as the genotyped ones, makes A22-inverse once by
//     one path: dense (the indirect A11, its Cholesky factor, log-determinant and inverse, as the
//     whole run does) or sparse (the Schur complement of the pruned A-inverse, its columns made
//     in blocks of 256 as the writers take them). Prints the wall seconds, the peak memory (run
//     each path in a process of its own), the log-determinant and a checksum of the values. cost:
//     only the estimated cost of both paths and the path a run takes.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "linalg/cholesky.hpp"
#include "pedigree/a22_inverse.hpp"
#include "pedigree/ainverse.hpp"
#include "pedigree/ancestry.hpp"
#include "pedigree/inbreeding.hpp"
#include "pedigree/pedigree.hpp"
#include "pedigree/pedigree_index.hpp"
#include "pedigree/relationship_square.hpp"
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
  auto first_run = [&](int r, const char* what, const std::vector<double>& wall,
                       const std::vector<double>& cpu) {
    if (r != 0) return;
    std::printf("  first run, %-26s %9.3f %12.3f\n", what, wall.back(), cpu.back());
    std::fflush(stdout);
  };
  std::int64_t nodes = 0, window_f = 0, window_a11 = 0, ainv_animals = 0, ainv_elements = 0;
  gm::InbreedingCounts ainv_counts;
  for (int r = 0; r < runs; ++r) {
    Stopwatch t;
    const gm::Pedigree ped = gm::read_pedigree(path);
    t.lap(read, read_cpu);
    first_run(r, "read pedigree", read, read_cpu);
    const std::int64_t n = ped.npdg();
    const std::vector<std::int64_t> idused(ped.animal.begin() + (n - std::min(n, last)),
                                           ped.animal.end());
    {
      const gm::Ancestry an = gm::ancestry(gm::index_pedigree(ped), idused);
      nodes = an.m;
      std::vector<char> keep(static_cast<std::size_t>(an.m), 0);
      // The layout each would take (the square where it fits, else the triangle).
      auto window_bytes = [&] {
        const std::int64_t square = gm::RelationshipSquare(an.sire, an.dam, keep).bytes();
        return square <= gm::kWindowBudget ? square
                                           : gm::RelationshipWindow(an.sire, an.dam, keep).bytes();
      };
      window_f = window_bytes();
      for (const std::int32_t v : an.node) {
        if (v >= 0) keep[v] = 1;
      }
      window_a11 = window_bytes();
      if (r == 0) {
        // Told at once: a case too large for the run's limit still shows its sizes.
        std::printf("ancestry of the genotyped animals: %lld animals\n",
                    static_cast<long long>(nodes));
        auto window = [](const char* what, std::int64_t bytes) {
          std::printf("live window for %s: %.0f MB (%s)\n", what, static_cast<double>(bytes) / 1e6,
                      bytes <= gm::kWindowBudget ? "used" : "too large: sweeps and walks");
        };
        window("the inbreeding", window_f);
        window("A11", window_a11);
        std::fflush(stdout);
      }
      t = Stopwatch();
      const std::vector<double> d = gm::mendelian_variances(an.sire, an.dam);
      t.lap(inbreeding, inbreeding_cpu);
      first_run(r, "inbreeding step", inbreeding, inbreeding_cpu);
    }
    t = Stopwatch();
    const gm::Matrix a = gm::a11_indirect(ped, idused);
    t.lap(a11, a11_cpu);
    first_run(r, "A11 (indirect, all steps)", a11, a11_cpu);
    t = Stopwatch();
    ainv_counts = gm::InbreedingCounts();
    const gm::PedigreeAInverse p =
        gm::pedigree_ainverse(ped, 0, gm::kAInverseWindowBudget, &ainv_counts);
    t.lap(ainv, ainv_cpu);
    ainv_animals = static_cast<std::int64_t>(p.ids.size());
    ainv_elements = p.ainv.lower.nnz();
  }
  std::printf("live window for the parents' inbreeding of A-inverse: %.0f MB (%s)\n",
              static_cast<double>(ainv_counts.window_bytes) / 1e6,
              ainv_counts.window_bytes <= gm::kAInverseWindowBudget
                  ? "used"
                  : "too large: sweeps and walks");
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

int time_ainverse(const std::string& path, std::int64_t window_mb, int runs) {
  const gm::Pedigree ped = gm::read_pedigree(path);
  std::vector<double> wall, cpu;
  gm::InbreedingCounts counts;
  std::int64_t nnz = 0;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the values' bits: equal or not
  for (int r = 0; r < runs; ++r) {
    counts = gm::InbreedingCounts();
    Stopwatch t;
    const gm::PedigreeAInverse p = gm::pedigree_ainverse(ped, 0, window_mb << 20, &counts);
    t.lap(wall, cpu);
    nnz = p.ainv.lower.nnz();
    hash = 14695981039346656037ull;
    for (const std::vector<double>* v : {&p.ainv.d, &p.ainv.lower.value}) {
      for (const double x : *v) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
      }
    }
  }
  std::printf("A-inverse: %lld elements; live window of the parents %.0f MB, budget %lld MB\n",
              static_cast<long long>(nnz), static_cast<double>(counts.window_bytes) / 1e6,
              static_cast<long long>(window_mb));
  std::printf("parents by the window %lld, matings swept %lld, walked %lld\n",
              static_cast<long long>(counts.windowed), static_cast<long long>(counts.swept),
              static_cast<long long>(counts.walked));
  std::printf("median of %d runs: wall %.3f s, processor %.3f s\n", runs, median(wall),
              median(cpu));
  std::printf("hash of the variances and elements: %016llx\n",
              static_cast<unsigned long long>(hash));
  return 0;
}

// F by the method of Meuwissen and Luo in long double: the reference of the accuracy check.
std::vector<long double> reference_f(const std::vector<std::int32_t>& sire,
                                     const std::vector<std::int32_t>& dam) {
  const std::size_t n = sire.size();
  std::vector<std::int32_t> gen(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (sire[i] >= 0) gen[i] = std::max(gen[i], gen[sire[i]] + 1);
    if (dam[i] >= 0) gen[i] = std::max(gen[i], gen[dam[i]] + 1);
  }
  std::vector<std::vector<std::int32_t>> waiting(
      static_cast<std::size_t>(*std::max_element(gen.begin(), gen.end())) + 1);
  std::vector<long double> t(n, 0.0L), d(n, 1.0L), f(n, 0.0L);
  auto add = [&](std::int32_t j, long double x) {
    if (t[j] == 0.0L) waiting[gen[j]].push_back(j);
    t[j] += x;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t s = sire[i], m = dam[i];
    if (s >= 0 && m >= 0) {
      add(s, 0.5L);
      add(m, 0.5L);
      long double sum = 0.0L;
      for (std::int32_t g = std::max(gen[s], gen[m]); g >= 0; --g) {
        for (const std::int32_t j : waiting[g]) {
          sum += t[j] * t[j] * d[j];
          if (sire[j] >= 0) add(sire[j], 0.5L * t[j]);
          if (dam[j] >= 0) add(dam[j], 0.5L * t[j]);
          t[j] = 0.0L;
        }
        waiting[g].clear();
      }
      d[i] = 0.5L - 0.25L * (f[s] + f[m]);
      f[i] = sum + d[i] - 1.0L;
    } else if (s >= 0 || m >= 0) {
      d[i] = 0.75L - 0.25L * f[s >= 0 ? s : m];
    }
  }
  return f;
}

int accuracy(int generations, int size, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::int32_t> sire(size, -1), dam(size, -1);
  for (int g = 1; g <= generations; ++g) {
    for (int k = 0; k < size; ++k) {
      const int back = g >= 2 && u(rng) < 0.2 ? 2 : 1;
      const int first = (g - back) * size;
      const int sires = std::max(1, size / 8);
      std::int32_t s = first + 2 * static_cast<int>(u(rng) * sires);
      std::int32_t d = first + 1 + 2 * static_cast<int>(u(rng) * (size / 2));
      if (u(rng) < 0.05) s = -1;
      if (u(rng) < 0.05) d = -1;
      sire.push_back(s);
      dam.push_back(d);
    }
  }
  const std::vector<long double> want = reference_f(sire, dam);
  long double top = 0.0L;
  for (const long double x : want) top = std::max(top, x);
  std::printf("%zu animals, largest F %.4Lf; errors against long double:\n", sire.size(), top);
  for (const auto method : {gm::InbreedingMethod::window, gm::InbreedingMethod::by_depth,
                            gm::InbreedingMethod::sweeps, gm::InbreedingMethod::walks}) {
    const std::vector<double> f = gm::inbreeding_coefficients(sire, dam, 0, nullptr, method);
    long double worst = 0.0L, sum = 0.0L;
    for (std::size_t i = 0; i < f.size(); ++i) {
      const long double e = std::fabs(static_cast<long double>(f[i]) - want[i]);
      worst = std::max(worst, e);
      sum += e;
    }
    static const char* const kName[] = {"cheaper", "window", "by depth", "sweeps", "walks"};
    std::printf("  %-9s largest %.3Le  mean %.3Le\n", kName[static_cast<int>(method)], worst,
                sum / static_cast<long double>(f.size()));
  }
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
    std::printf("W: %lld dense rows, %lld sparse elements\n",
                static_cast<long long>(s->dense_rows()),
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
  std::printf(
      "%s: genotyped %lld, pruned pedigree %lld, set-up %.3f s, total %.3f s, peak %.0f MB, "
      "logdet %.12g, sum %.12g\n",
      mode.c_str(), static_cast<long long>(sizes.ngenotyped), static_cast<long long>(sizes.npruned),
      made, seconds(), static_cast<double>(ru.ru_maxrss) / 1024.0, logdet, sum);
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
    if (what == "ainverse" && argc == 5)
      return time_ainverse(argv[2], std::atoll(argv[3]), std::atoi(argv[4]));
    if (what == "accuracy" && argc == 5) {
      return accuracy(std::atoi(argv[2]), std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10));
    }
    if (what == "a22i" && argc == 5) return a22_inverse(argv[2], std::atoll(argv[3]), argv[4]);
  } catch (const gm::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: gm_pedigree_bench generate ANIMALS GENERATIONS SEED FIRST_ID\n"
               "       gm_pedigree_bench time PEDIGREE LAST RUNS\n"
               "       gm_pedigree_bench ainverse PEDIGREE WINDOW_MB RUNS\n"
               "       gm_pedigree_bench accuracy GENERATIONS SIZE SEED\n"
               "       gm_pedigree_bench a22i PEDIGREE LAST dense|sparse|cost\n");
  return 2;
}
