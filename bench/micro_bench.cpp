// Micro-benchmarks of the hot loops: number formatting for the output files, filling blocks of M
// from the genotype store, and the blocked G product.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "genomic/genomic_product.hpp"
#include "input/genotype_store.hpp"
#include "markers/allele_table.hpp"
#include "markers/marker_matrix.hpp"
#include "support/free_format.hpp"

namespace gm {
namespace {

// Each iteration formats 65536 records of two integers and a real; reserving 16 MB up front keeps
// reallocation of out out of the timed loop, and clear keeps that capacity.
void BM_FreeFormatRecords(benchmark::State& state) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  std::vector<double> values(1 << 16);
  for (double& v : values) v = u(rng);
  std::string out;
  out.reserve(1 << 24);
  for (auto _ : state) {
    out.clear();
    RecordAppender rec(out);
    for (std::size_t k = 0; k < values.size(); ++k) {
      rec.begin();
      rec.i64(1000 + static_cast<std::int64_t>(k));
      rec.i64(2000);
      rec.real(values[k]);
      rec.end();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_FreeFormatRecords);

// Seed 2 is fixed, so every benchmark that calls this sees the same genotypes.
GenotypeStore random_store(std::int64_t n, std::int32_t nloci0) {
  GenotypeStore s;
  s.datatype = 2;
  s.nanimals = n;
  s.nloci0 = nloci0;
  s.width = nloci0;
  // Called once n, nloci0 and width are set; packed is then zeroed before any class is written.
  s.size_packed();
  std::fill(s.packed.begin(), s.packed.end(), std::uint8_t{0});
  std::mt19937_64 rng(2);
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int32_t l = 0; l < nloci0; ++l) {
      // r is 0..99: 0 and 1 give missing (about 2 %); the rest give class r % 3, so 0, 1 and 2
      // about evenly.
      const auto r = rng() % 100;
      s.set_class(i, l, r < 2 ? GenotypeStore::kPackedMissing : static_cast<int>(r % 3));
    }
  }
  for (std::int64_t i = 0; i < n; ++i) s.idnum.push_back(1000 + i);
  return s;
}

struct Prepared {
  GenotypeStore store;
  MarkerScaling ms;
};

// Builds one map entry per locus with mapcode 1 and weight 1, then frequencies and marker scaling
// under default settings for datatype 2; the console collects messages in a string rather than
// printing them.
Prepared prepare(std::int64_t n, std::int32_t nloci0) {
  Prepared p{random_store(n, nloci0), {}};
  MapTable map;
  for (std::int32_t l = 0; l < nloci0; ++l) {
    // Appended rather than "m" + to_string(l), which trips a false -Wrestrict warning of GCC 12.
    std::string name = "m";
    name += std::to_string(l);
    map.mkname.push_back(name);
    map.mapcode.push_back(1);
    map.wt0.push_back(1.0);
  }
  Settings s;
  s.datatype = 2;
  const AlleleTable t = allele_frequencies(p.store, map, s.minmaf);
  Console quiet = Console::to_string();
  p.ms = prepare_marker_matrix(p.store, t, map, make_run_plan(s).markers, quiet);
  return p;
}

void BM_FillMBlock(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const Prepared p = prepare(n, 4096);
  const std::int32_t b = product_block_columns(n);
  std::vector<double> block(static_cast<std::size_t>(n * b));
  for (auto _ : state) {
    // Fills the first b columns, from column 0, on every iteration.
    fill_m_block(p.store, p.ms, 0, b, block.data());
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(state.iterations() * n * b);
}
BENCHMARK(BM_FillMBlock)->Arg(2000)->Arg(10000);

void BM_GenomicProduct(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const Prepared p = prepare(n, 2048);
  for (auto _ : state) {
    // G is made inside the loop, so its allocation is timed with the product.
    Matrix g(n, n);
    genomic_product(p.store, p.ms, g);
    benchmark::DoNotOptimize(g.data());
  }
  // Counts n·n·nloci per iteration as a rate; at n = 3000 with 2048 scaled loci that is about
  // 1.8e10 per iteration.
  state.counters["GFlop/s"] = benchmark::Counter(
      static_cast<double>(n) * static_cast<double>(n) * p.ms.nloci() * state.iterations(),
      benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_GenomicProduct)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gm

BENCHMARK_MAIN();
