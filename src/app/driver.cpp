#include "app/driver.hpp"

#include "app/inverse_phase.hpp"
#include "app/run_state.hpp"
#include "config/echo.hpp"
#include "config/loader.hpp"
#include "input/genotype_reader.hpp"
#include "output/matrix_files.hpp"
#include "relmat/genomic_product.hpp"
#include "relmat/pedigree_phase.hpp"
#include "textio/cpu_clock.hpp"
#include "textio/error.hpp"

namespace gm {

namespace {

void identify(RunState& st, Console& console) {
  st.ids = identify_animals(st.settings, console);
  if (st.ids.nanimals() == 0) {
    throw Error(
        ErrorKind::Inconsistent,
        "no animal is used: no marker-file animal has a use code of 1 or more in the ID file " +
            st.settings.idfile);
  }
}

void read_small_inputs(RunState& st) {
  const Settings& s = st.settings;
  if (s.pedigree_needed()) st.pedigree = read_pedigree(s.pdgfile);
  st.map = read_map(s.mapfile);
  if (s.freqmethod == 10) st.idbase = read_base_ids(s.idbasefile);
  if (s.freqmethod == 11) st.user = read_user_freqs(s.mapbasefile);
}

// Genotypes to the factors of M: the marker work timed as one span.
void marker_phases(RunState& st, Console& console) {
  const Settings& s = st.settings;
  const double start = cpu_seconds();
  st.store = read_genotypes(s, st.ids, st.map.nloci0());
  st.idnum = st.store.idnum;
  st.mfreq = allele_frequencies(st.store, st.map, s.minmaf);
  if (s.freqmethod == 10) {
    base_population_frequencies(st.mfreq, st.store, base_rows(st.idnum, st.idbase),
                                static_cast<std::int64_t>(st.idbase.size()));
  }
  if (s.freqmethod == 11) {
    user_frequencies(st.mfreq, st.map, st.user);
    if (s.datatype == 2 || s.datatype == 3) {
      console.line(
          "User-provided allele frequancy must be the one for the allele with large code of "
          "homozygote genotype");
    }
  }
  st.mscale = prepare_marker_matrix(st.store, st.mfreq, st.map, s, console);
  console.timing("Time used for organizing marker data", cpu_seconds() - start);
}

void product_phase(RunState& st, Console& console) {
  const std::int64_t n = st.store.nanimals;
  st.gmatrix = Matrix(n, n, "gmatrix");
  const double start = cpu_seconds();
  genomic_product(st.store, st.mscale, st.gmatrix);
  print_g_blocks(st.gmatrix, console);
  if (st.settings.out_m == 1) write_m_file(st.settings.m_file, st.store, st.mscale);
  console.timing("Time used for calculate MxM'", cpu_seconds() - start);
}

RunSummary summary_of(const RunState& st) {
  RunSummary sum;
  sum.npdg = st.pedigree.npdg();
  sum.nloci0 = st.map.nloci0();
  sum.nloci = st.mfreq.nloci;
  sum.nanimals0 = st.ids.nanimals0;
  sum.nanimals = st.ids.nanimals();
  sum.nbase = static_cast<std::int64_t>(st.idbase.size());
  sum.mbase = st.user.mbase();
  sum.sum2pq = st.mscale.sum2pq;
  return sum;
}

void write_g_files(const RunState& st) {
  const Settings& s = st.settings;
  if (s.out_g == 1) {
    write_triangular(s.gmatrixfile, st.gmatrix, st.idnum, TriangularKind::G, s.outprecision, 1.0);
  }
  if (s.out_gm == 1) write_square(s.g_nxnfile, st.gmatrix, st.idnum);
}

}  // namespace

void run(Console& console) {
  RunState st;
  st.settings = load_settings();
  write_banner(console);
  write_echo(st.settings, console);
  check_settings(st.settings);
  identify(st, console);
  read_small_inputs(st);
  const bool pedigree = st.settings.pedigree_needed();
  if (pedigree) {
    st.blocks = pedigree_phase(st.settings, st.pedigree, st.ids.idused, st.idbase, console);
  }
  marker_phases(st, console);
  product_phase(st, console);
  const RunSummary summary = summary_of(st);
  // M (here: the genotype store it is filled from) and the allele table are not needed again.
  st.store.release();
  st.mfreq.release();
  st.mscale = MarkerScaling();
  adjust_g(st.gmatrix, st.settings, pedigree ? &st.blocks : nullptr, summary, console);
  write_g_files(st);
  invert_g(st, console);
  console.blank();
  console.line("Inversed G-matrix has been built successfully");
}

}  // namespace gm
