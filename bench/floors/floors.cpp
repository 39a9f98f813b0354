// gmatrix-floors: times the heavy phases of gmatrix on a data set next to their floors, in the same
// process and interleaved run by run, so that a machine shared with other work slows both alike.
//
//   phase (the program's own code)           floor
//   reading the marker file (read_genotypes)  the file read in 16 MB blocks, digits counted
//   the G product (genomic_product)           bare 8-bit product, or bare dsyrk on the double path
//   inverse (dpotrf, dpotri and the mirror)   bare dpotrf + dpotri
//   writing the G file (write_triangular)     the same bytes written in 16 MB blocks
//
// Both the bare dsyrk and the bare 8-bit product are timed with the phase G (G8: the 8-bit product
// only, which spares the dsyrk's minutes where G takes the integer product): the block sizes are
// those of the program, only the filling of blocks and the corrections are left out.
//
// Usage: gmatrix-floors DATA_DIR [RUNS [PHASES [THREADS]]]   (DATA_DIR holds par.dat and its
// files, as written by gmatrix-simulate; PHASES a comma-separated choice of read, G (or G8),
// inverse, write, all by default: G is then still computed once, untimed, for the phases that need
// it; with hash among them a 64-bit FNV-1a hash of G's bytes is printed after each run's G, so
// that two builds can be checked for the same G to the last bit; THREADS a comma-separated list of
// thread counts, such as 1,2, at which read_genotypes and write_triangular are timed one after the
// other in every run, so that both counts meet the same load of a shared machine). Prints one line
// per item: median wall and CPU seconds over RUNS runs, the ratio of each phase to its floor, and
// the speed-up of each thread count over the first.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "config/loader.hpp"
#include "config/run_plan.hpp"
#include "genomic/genomic_product.hpp"
#include "genomic/integer_product.hpp"
#include "input/animal_ids.hpp"
#include "input/genotype_reader.hpp"
#include "input/map_files.hpp"
#include "linalg/blas.hpp"
#include "linalg/cholesky.hpp"
#include "linalg/int8_product.hpp"
#include "linalg/threads.hpp"
#include "markers/allele_table.hpp"
#include "markers/marker_matrix.hpp"
#include "output/matrix_files.hpp"
#include "support/cpu_clock.hpp"

namespace gm {
namespace {

struct Seconds {
  double wall = 0.0, cpu = 0.0;
};

Seconds timed(const std::function<void()>& f) {
  const auto w0 = std::chrono::steady_clock::now();
  const double c0 = cpu_seconds();
  f();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count(),
          cpu_seconds() - c0};
}

// The marker file read in 16 MB blocks and its digits counted: the least a parse must do.
std::int64_t read_floor(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw Error(ErrorKind::Io, "cannot open " + path);
  std::vector<char> buf(std::size_t{16} << 20);
  std::int64_t digits = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buf.data(), buf.size());
    if (got <= 0) break;
    for (ssize_t k = 0; k < got; ++k) digits += static_cast<unsigned char>(buf[k] - '0') < 10;
  }
  ::close(fd);
  return digits;
}

// G = X X' of random codes 0..2 by the 8-bit product: the blocks and panels of the integer path.
void int8_floor(std::int64_t n, std::int32_t nloci, std::vector<std::uint8_t>& x,
                std::vector<std::int32_t>& panel) {
  const std::int32_t b = std::min(integer_block_columns(n), nloci);
  const std::int64_t p_max = integer_panel_rows(n);
  for (std::int32_t j0 = 0; j0 < nloci; j0 += b) {
    const std::int32_t width = std::min(b, nloci - j0);
    for (std::int64_t i0 = 0; i0 < n; i0 += p_max) {
      const std::int64_t p = std::min(p_max, n - i0);
      int8_cross_product(x.data(), n, width, i0, n - i0, i0, p, panel.data());
    }
  }
}

// G = M M' of a random block by dsyrk: the blocks of the double path.
void dsyrk_floor(std::int64_t n, std::int32_t nloci, const std::vector<double>& block, Matrix& g) {
  const std::int32_t b = std::min(product_block_columns(n), nloci);
  for (std::int32_t j0 = 0; j0 < nloci; j0 += b) {
    syrk_upper(block.data(), static_cast<int>(n), std::min(b, nloci - j0), j0 == 0 ? 0.0 : 1.0, g);
  }
}

// The bytes of the G file written in 16 MB blocks: the least a writer must do.
void write_floor(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw Error(ErrorKind::Io, "cannot write " + path);
  constexpr std::size_t kBlock = std::size_t{16} << 20;
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
    const std::size_t len = std::min(kBlock, bytes.size() - at);
    if (std::fwrite(bytes.data() + at, 1, len, f) != len)
      throw Error(ErrorKind::Io, "write " + path);
  }
  if (std::fclose(f) != 0) throw Error(ErrorKind::Io, "write " + path);
}

std::string file_bytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw Error(ErrorKind::Io, "cannot read " + path);
  std::string bytes(std::filesystem::file_size(path), '\0');
  const bool ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!ok) throw Error(ErrorKind::Io, "read " + path);
  return bytes;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gmatrix-floors DATA_DIR [RUNS [PHASES [THREADS]]]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string phases =
      std::string(1, ',').append(argc > 3 ? argv[3] : "read,G,inverse,write") + ',';
  auto listed = [&](const char* phase) {
    return phases.find(std::string(1, ',').append(phase) + ',') != std::string::npos;
  };
  const bool with_dsyrk = listed("G");
  auto wanted = [&](const std::string& phase) {
    return listed(phase.c_str()) || (phase == "G" && listed("G8"));
  };
  std::vector<int> counts;
  for (std::string_view list = argc > 4 ? argv[4] : ""; !list.empty();) {
    const std::size_t comma = list.find(',');
    counts.push_back(std::max(1, std::atoi(std::string(list.substr(0, comma)).c_str())));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  std::filesystem::current_path(argv[1]);
  const Settings s = load_settings();
  const RunPlan plan = make_run_plan(s);
  set_threads(plan.threads);
  Console quiet = Console::to_string();
  const std::unique_ptr<GenotypeSource> source = open_text_source(s.mkfile);
  const AnimalIds ids = identify_animals(s.idfile, *source, quiet);
  const MapTable map = read_map(s.mapfile);

  GenotypeStore store;
  AlleleTable mfreq;
  MarkerScaling ms;
  Matrix g, work;
  std::map<std::string, std::vector<double>> wall, cpu;
  auto record = [&](const std::string& name, Seconds t) {
    wall[name].push_back(t.wall);
    cpu[name].push_back(t.cpu);
  };
  auto counted = [](const std::string& name, int c) {
    return name + ", " + std::to_string(c) + (c == 1 ? " thread" : " threads");
  };
  // A phase timed as it stands, or at every thread count of THREADS.
  auto timed_at_counts = [&](const std::string& name, const std::function<void()>& f, bool keep) {
    if (counts.empty()) {
      const Seconds t = timed(f);
      if (keep) record(name, t);
      return;
    }
    for (const int c : counts) {
      set_threads(c);
      const Seconds t = timed(f);
      if (keep) record(counted(name, c), t);
    }
    set_threads(plan.threads);
  };
  std::vector<std::uint8_t> x;
  std::vector<std::int32_t> panel;
  std::vector<double> block;
  bool integer = false;
  std::int64_t n = 0;
  std::int32_t nloci = 0;
  const std::string gfile = "floors_gmatrix.tmp";
  for (int r = 0; r < runs; ++r) {
    const bool read = wanted("read") || r == 0;
    if (wanted("read")) record("read: marker file, 1 core", timed([&] { read_floor(s.mkfile); }));
    if (read) {
      timed_at_counts(
          "read: read_genotypes",
          [&] { store = read_genotypes(*source, ids, plan.layout.with_markers(map.nloci0())); },
          wanted("read"));
    }
    if (!wanted("G") && !wanted("inverse") && !wanted("write")) continue;
    if (wanted("G") || r == 0) {
      mfreq = allele_frequencies(store, map, s.minmaf);
      ms = prepare_marker_matrix(store, mfreq, map, plan.markers, quiet);
      n = store.nanimals;
      nloci = ms.nloci();
      integer = integer_product_applies(store, ms);
      g = Matrix(n, n, "gmatrix");
      const Seconds t = timed([&] { genomic_product(store, ms, g); });
      if (wanted("G")) record("G: genomic_product", t);
      if (listed("hash")) {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        const auto* bytes = reinterpret_cast<const unsigned char*>(g.data());
        for (std::int64_t k = 0; k < n * n * 8; ++k) h = (h ^ bytes[k]) * 0x100000001b3ULL;
        std::printf("G bytes hash, run %d: %016llx\n", r + 1, static_cast<unsigned long long>(h));
      }
      for (std::int64_t i = 0; i < n; ++i) g(i, i) += s.diag_add;
    }
    if (wanted("G") && x.empty()) {
      std::mt19937_64 rng(5);
      x.resize(static_cast<std::size_t>(n) * std::min(integer_block_columns(n), nloci));
      for (auto& v : x) v = static_cast<std::uint8_t>(rng() % 3);
      panel.resize(static_cast<std::size_t>(integer_panel_rows(n) * n));
      block.resize(static_cast<std::size_t>(n) * std::min(product_block_columns(n), nloci));
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      for (auto& v : block) v = u(rng);
    }
    if (wanted("G")) {
      record("G: bare 8-bit product", timed([&] { int8_floor(n, nloci, x, panel); }));
      if (with_dsyrk) {
        Matrix m(n, n, "floor");
        record("G: bare dsyrk", timed([&] { dsyrk_floor(n, nloci, block, m); }));
      }
    }
    if (wanted("inverse")) {
      work = g;
      record("inverse: cholesky_factor + cholesky_inverse + mirror", timed([&] {
               cholesky_factor(work);
               cholesky_inverse(work);
               fill_lower_from_upper(work);
             }));
      work = g;
      record("inverse: bare dpotrf + dpotri", timed([&] {
               const int nn = static_cast<int>(n);
               int info = 0;
               dpotrf_("U", &nn, work.data(), &nn, &info);
               dpotri_("U", &nn, work.data(), &nn, &info);
             }));
      work.release();
    }
    if (wanted("write")) {
      timed_at_counts(
          "write: write_triangular",
          [&] {
            write_triangular(gfile, g, store.idnum, TriangularKind::G, s.outprecision, 1.0);
            std::filesystem::remove(gfile);
          },
          true);
      write_triangular(gfile, g, store.idnum, TriangularKind::G, s.outprecision, 1.0);
      const std::string bytes = file_bytes(gfile);
      std::filesystem::remove(gfile);
      record("write: G file bytes", timed([&] { write_floor(gfile, bytes); }));
      std::filesystem::remove(gfile);
    }
  }

  std::printf("%lld animals x %d markers, %d runs, %d threads, G by the %s product\n",
              static_cast<long long>(n), nloci, runs, thread_count(),
              integer ? "8-bit integer" : "double");
  std::printf("%-52s %9s %9s\n", "item (median seconds)", "wall", "cpu");
  for (const auto& [name, w] : wall) {
    std::printf("%-52s %9.3f %9.3f\n", name.c_str(), median(w), median(cpu[name]));
  }
  auto ratio = [&](const char* label, const std::string& phase, const std::string& floor) {
    if (wall.count(phase) == 0 || wall.count(floor) == 0) return;
    std::printf("%-52s %9.2f %9.2f\n", label, median(wall[phase]) / median(wall[floor]),
                median(cpu[phase]) / median(cpu[floor]));
  };
  std::printf("%-52s %9s %9s\n", "phase / floor", "wall", "cpu");
  ratio("read_genotypes / marker file read", "read: read_genotypes", "read: marker file, 1 core");
  ratio("genomic_product / bare 8-bit product", "G: genomic_product", "G: bare 8-bit product");
  ratio("genomic_product / bare dsyrk", "G: genomic_product", "G: bare dsyrk");
  ratio("inverse / bare dpotrf + dpotri", "inverse: cholesky_factor + cholesky_inverse + mirror",
        "inverse: bare dpotrf + dpotri");
  ratio("write_triangular / G file bytes written", "write: write_triangular",
        "write: G file bytes");
  for (const auto& phase : {"read: read_genotypes", "write: write_triangular"}) {
    for (std::size_t k = 1; k < counts.size(); ++k) {
      const std::string label = "speed-up of " + std::string(std::strchr(phase, ' ') + 1) + ", " +
                                std::to_string(counts[k]) + " / " + std::to_string(counts[0]);
      ratio(label.c_str(), counted(phase, counts[0]), counted(phase, counts[k]));
    }
  }
  return 0;
}

}  // namespace
}  // namespace gm

int main(int argc, char** argv) {
  try {
    return gm::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gmatrix-floors: %s\n", e.what());
    return 1;
  }
}
