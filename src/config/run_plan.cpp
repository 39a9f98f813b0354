/*
 * Decodes the loaded Settings into a RunPlan. make_run_plan calls the anonymous-namespace decoders
 * in a fixed order (row layout, genotype input, output switches, threads, G adjustments, marker
 * plan, quality control), then derives the flags that span phases (pedigree, inversion,
 * log-determinant, factorisation) from the parts already decoded. Each decoder rejects an
 * out-of-range value by throwing a Settings error prefixed with the settings source. plink_files
 * and pedigree_file resolve derived file names; the two warning functions return messages instead
 * of throwing.
 */
#include "config/run_plan.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "support/error.hpp"

namespace gm {

namespace {

// The prefix is the parameter file's name, or "the command line" when no parameter file was read.
[[noreturn]] void reject(const Settings& s, const std::string& what) {
  throw Error(ErrorKind::Settings, s.settings_source() + ": " + what);
}

// Quotes the keyword before the value: is("$THREADS", 2000) gives "\"$THREADS\" is 2000".
std::string is(const char* keyword, std::int32_t value) {
  return std::string("\"") + keyword + "\" is " + std::to_string(value);
}

std::string is(const char* keyword, double value) {
  char text[32];
  // std::to_chars without a precision writes the shortest text that reads back as the same double,
  // so 0.5 prints as "0.5", and 32 characters hold the longest such text.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string("\"") + keyword + "\" is " + std::string(text, end);
}

// A .bed holds genotype values already (copies of the second .bim allele), stored as those of
// data type 2; "$DELIMITER", "$NSKIP", "$A1A1CODE" and "$MISSGENOTYPE" do not apply.
RowLayout plink_layout() {
  RowLayout lay;
  lay.datatype = 2;
  return lay;
}

// Data type 3 is always read in the delimited layout, whatever "$DELIMITER" holds; "$NSKIP" only
// counts in the delimited layout (in the fixed-width one, fields after the ID lie inside the ID
// field).
RowLayout row_layout(const Settings& s) {
  // The range is checked before the data type 4 return, so an unknown data type is rejected
  // whatever the other layout keywords hold.
  if (s.datatype < 1 || s.datatype > 4) {
    reject(s, is("$DATATYPE", s.datatype) +
                  "; accepted values: 1 (allele codes), 2 (genotype codes), 3 (expected "
                  "genotypes), 4 (PLINK binary files .bed/.bim/.fam)");
  }
  // PLINK input returns before the delimiter and "$NSKIP" checks, so bad values there are never
  // rejected for data type 4.
  if (s.datatype == 4) return plink_layout();
  // For data type 3 a negative delimiter is not rejected, since the delimited layout is used
  // anyway.
  if (s.delimiter < 0 && s.datatype != 3) {
    reject(s, is("$DELIMITER", s.delimiter) +
                  "; accepted values: 0 (fixed-width codes) or 1 and more (delimited)");
  }
  RowLayout lay;
  lay.datatype = s.datatype;
  // Example: data type 1 with delimiter 0 is fixed width, so the "$NSKIP" check is skipped and
  // nskip is forced to 0 even when it is negative.
  lay.fixed_width = s.delimiter == 0 && s.datatype != 3;
  if (!lay.fixed_width && s.nskip < 0) {
    reject(s, is("$NSKIP", s.nskip) +
                  "; accepted values: 0 or more fields between the ID and the marker codes");
  }
  lay.nskip = lay.fixed_width ? 0 : s.nskip;
  lay.a1a1code = s.a1a1code;
  lay.misscodei = s.misscodei;
  lay.misscoder = static_cast<double>(s.misscodei);
  return lay;
}

// The file beside the .bed with another extension: "data.bed" -> "data.bim".
std::string beside(const std::string& bed, const char* extension) {
  // The size test keeps a bare ".bed" whole: ".bed" gives ".bed.bim", and "data" (no ".bed"
  // ending) gives "data.bim".
  const bool bed_ending = bed.size() > 4 && bed.ends_with(".bed");
  return (bed_ending ? bed.substr(0, bed.size() - 4) : bed) + extension;
}

GenotypeInput genotype_input(const Settings& s) {
  GenotypeInput in;
  // Text input keeps the defaults, with map and ID files always read.
  if (s.datatype != 4) return in;
  in.format = GenotypeFormat::PlinkBed;
  const PlinkFiles f = plink_files(s);
  in.bim = f.bim;
  in.fam = f.fam;
  // For PLINK input the map and ID files are read only when their keywords appear in the parameter
  // file.
  in.map = s.was_given("$MAPFILE");
  in.ids = s.was_given("$IDFILE");
  return in;
}

MarkerPlan marker_plan(const Settings& s) {
  MarkerPlan m;
  m.minmaf = s.minmaf;
  // One value sets both source and centring: 10 gives base-population frequencies with
  // allele-frequency centring, 0 gives genotyped frequencies centred at zero, and 5 gives them
  // centred at one half.
  m.source = s.freqmethod == 10   ? FreqSource::BasePopulation
             : s.freqmethod == 11 ? FreqSource::UserFile
                                  : FreqSource::Genotyped;
  m.centring = s.freqmethod == 0   ? Centring::Zero
               : s.freqmethod == 5 ? Centring::Half
                                   : Centring::AlleleFrequency;
  switch (s.scalemethod) {
    case 1:
      m.scale = ScaleMethod::SumOf2pq;
      break;
    case 2:
      m.scale = ScaleMethod::Marker2pq;
      break;
    case 5:
      m.scale = ScaleMethod::HalfLoci;
      break;
    default:
      m.scale = ScaleMethod::By2pqFactor;
      break;
  }
  // No row factor when "$ADJSCALEMISS" is below 1 or the scale multiplies by 2pq; otherwise
  // SumOf2pq takes Missing2pq, and Marker2pq and HalfLoci take MissingCount.
  if (s.adjscalemiss < 1 || m.scale == ScaleMethod::By2pqFactor) {
    m.row_adjustment = RowAdjustment::None;
  } else {
    m.row_adjustment =
        m.scale == ScaleMethod::SumOf2pq ? RowAdjustment::Missing2pq : RowAdjustment::MissingCount;
  }
  return m;
}

AdjustSettings adjust_settings(const Settings& s) {
  // Only values of 3 and above are rejected; a negative value falls through the conditional below
  // to AgScale::None.
  if (s.agscale >= 3) {
    reject(s,
           is("$AGSCALE", s.agscale) +
               "; accepted values: 0 (no scaling), 1 (all genotyped animals), 2 (base population)");
  }
  // Scaling over the base population requires base-population frequencies, so that combination is
  // rejected here, before any file is read.
  if (s.agscale == 2 && s.freqmethod != 10) {
    reject(s,
           "\"$AGSCALE\" 2 scales G to A over the base population, which needs \"$FREQMETHOD\" 10 "
           "and a base-population file (\"$IDBASEFILE\"); " +
               is("$FREQMETHOD", s.freqmethod));
  }
  AdjustSettings a;
  a.agscale = s.agscale == 2   ? AgScale::BasePopulation
              : s.agscale >= 1 ? AgScale::AllGenotyped
                               : AgScale::None;
  // Each adjustment is on only above the single-precision 1e-6, so zero, negative or tiny values
  // leave it off while the value is still copied.
  a.blend = s.p_amatrix > kSingle1em6;
  a.add_diag = s.diag_add > kSingle1em6;
  a.add_all = s.g_add > kSingle1em6;
  a.rescale = s.diag_one > 0.0;
  a.p_amatrix = s.p_amatrix;
  a.diag_add = s.diag_add;
  a.g_add = s.g_add;
  a.diag_one = s.diag_one;
  return a;
}

// "$THREADS": 0 (or not given) is every core.
std::int32_t threads(const Settings& s) {
  // The sentinel is the most negative int32, so it must be caught before the negative-value
  // rejection.
  if (s.threads == kThreadsNotGiven) return 0;
  if (s.threads < 0 || s.threads > kMaxThreads) {
    reject(s, is("$THREADS", s.threads) +
                  "; accepted values: 0 (every core) or the number of threads, 1 to " +
                  std::to_string(kMaxThreads));
  }
  return s.threads;
}

OutputSwitches output_switches(const Settings& s) {
  if (s.outprecision < 0 || s.outprecision > 99) {
    reject(s, is("$OUTPRECISION", s.outprecision) +
                  "; accepted values: 0 (free format) to 99 (digits of the value format)");
  }
  OutputSwitches o;
  o.g = s.out_g == 1;
  o.g_square = s.out_gm == 1;
  o.ginv = s.out_ig == 1;
  o.ginv_square = s.out_igm == 1;
  o.m = s.out_m == 1;
  o.a = s.out_a > 0;
  o.a11 = s.out_a11 > 0;
  o.a_triangular = s.a_triangular == 1;
  o.gcta = !s.gctafile.empty();
  o.asreml = !s.asremlfile.empty();
  o.a22i = s.out_a22i == 1;
  o.gima22i = s.out_gima22i == 1;
  o.logdet_file = !s.logdetfile.empty();
  o.freq_file = !s.freqfile.empty();
  o.qc_lists = s.qc_filters();
  o.qc_report = s.out_qcreport == 1;
  o.names = s.out_ids == 1;
  o.ainverse = s.out_ainverse == 1;
  o.hinverse = s.out_hinverse == 1;
  o.precision = s.outprecision;
  return o;
}

// A share of animals or markers, or a probability: 0 to 1.
double share(const Settings& s, const char* keyword, double v, const char* what) {
  // Written as a negated range test, so NaN fails both comparisons and is rejected too.
  if (!(v >= 0.0 && v <= 1.0)) {
    reject(s, is(keyword, v) + "; accepted values: 0 to 1 (" + what + ")");
  }
  return v;
}

QcPlan qc_plan(const Settings& s) {
  QcPlan q;
  q.mincall_marker = share(s, "$MINCALLMARKER", s.mincall_marker, "0 is no filter");
  q.mincall_animal = share(s, "$MINCALLANIMAL", s.mincall_animal, "0 is no filter");
  q.minhwe_p = share(s, "$MINHWEP", s.minhwe_p, "0 is no filter");
  q.pp_check = s.ppcheck == 1;
  q.max_pp_conflict = share(s, "$MAXPPCONFLICT", s.max_pp_conflict, "a share of the markers");
  q.max_mk_conflict = share(s, "$MAXMKCONFLICT", s.max_mk_conflict, "a share of the pairs");
  q.report = s.out_qcreport == 1;
  // The HTML report is built from the G checks, so asking for it turns them on.
  q.g_check = s.gcheck == 1 || q.report;
  q.max_gcorr = s.max_gcorr;
  // NaN fails the positive test and infinity fails isfinite, so only a finite positive value
  // passes.
  if (!(s.gdiag_sd > 0.0) || !std::isfinite(s.gdiag_sd)) {
    reject(s, is("$GDIAGSD", s.gdiag_sd) + "; accepted values: above 0 (standard deviations)");
  }
  q.gdiag_sd = s.gdiag_sd;
  return q;
}

}  // namespace

RunPlan make_run_plan(const Settings& s) {
  RunPlan p;
  // The decoders run first so that a bad single value is reported before any combination;
  // output_switches must precede the pedigree flag because single_step() reads it.
  p.layout = row_layout(s);
  p.input = genotype_input(s);
  p.out = output_switches(s);
  p.threads = threads(s);
  p.adjust = adjust_settings(s);
  p.markers = marker_plan(s);
  // A22 is the pedigree block of the genotyped animals.
  p.pedigree = s.pedigree_needed() || p.out.single_step();
  p.qc = qc_plan(s);
  // G is compared with A22 whenever the run reads the pedigree.
  p.qc.a22_compare = p.qc.g_check && (p.pedigree || p.qc.pp_check);
  // The comparison needs A22, so it turns on making A11.
  p.pedigree = p.pedigree || p.qc.a22_compare;
  // The pedigree is also read for the parent-progeny check or the sparse A-inverse alone, without
  // making A11.
  p.read_pedigree = p.pedigree || p.qc.pp_check || p.out.ainverse;
  p.fam_pedigree = s.pedigree_fam == 1;
  p.direct_write = s.direct_write == 1;
  // Outside data type 4 there is no genotype .fam, so "$PEDIGREEFILE" must name one.
  if (p.fam_pedigree && s.datatype != 4 && !s.was_given("$PEDIGREEFILE")) {
    reject(s,
           "\"$PEDIGREE_FAM\" 1 reads the pedigree from a PLINK .fam: the .fam of the "
           "genotypes (\"$DATATYPE\" 4) or one that \"$PEDIGREEFILE\" names; " +
               is("$DATATYPE", s.datatype));
  }
  p.original_ids = s.pedigree_ids == 1 || p.fam_pedigree;
  // Resolved even when no pedigree is read; phases use it only when read_pedigree holds.
  p.pedigree_file = pedigree_file(s);
  p.out.pedigree_map = p.original_ids && p.read_pedigree;
  p.out.not_in_pedigree = !s.notinpedigreefile.empty();
  if (p.out.not_in_pedigree && !p.read_pedigree) {
    reject(s,
           "\"$NOTINPEDIGREEFILE\" lists the genotyped animals outside the pedigree, and this "
           "run reads no pedigree; ask for it in a run that does (\"$PROP_A_to_G\", "
           "\"$AGSCALE\", an A or single-step file, \"$PPCHECK\")");
  }
  // The n x n inverse file always holds the inverse, so it asks for the inversion too; any
  // positive "$OUT_IGMATRIX" asks for the factor. The single-step difference needs the inverse,
  // the log-determinant file and the ASReml inverse's "!LDET" line need the log-determinant, and
  // so does H-inverse's "!LDET" line, which it has when omega is 1.
  p.invert = p.out.ginv || p.out.ginv_square || p.out.gima22i || p.out.hinverse;
  p.logdet = s.detneed == 1;
  p.ldet_needed = p.logdet || p.out.logdet_file || (p.out.asreml && p.invert) ||
                  (p.out.hinverse && s.omega == 1.0);
  // out_ig > 0 differs from ginv (out_ig == 1): "$OUT_IGMATRIX" 2 gives factorise true while
  // invert stays false.
  p.factorise = s.out_ig > 0 || p.ldet_needed || p.invert;
  p.tau = s.tau;
  p.omega = s.omega;
  return p;
}

PlinkFiles plink_files(const Settings& s) {
  PlinkFiles f;
  // An empty name falls back to the .bed name: "data.bed" gives "data.bim".
  f.bim = s.bimfile.empty() ? beside(s.mkfile, ".bim") : s.bimfile;
  f.fam = s.famfile.empty() ? beside(s.mkfile, ".fam") : s.famfile;
  return f;
}

std::string pedigree_file(const Settings& s) {
  // Both conditions repeat the rule in make_run_plan, which has already rejected this case outside
  // data type 4.
  if (s.pedigree_fam == 1 && !s.was_given("$PEDIGREEFILE")) return plink_files(s).fam;
  return s.pdgfile;
}

std::vector<std::string> genotype_code_warnings(const Settings& s) {
  // Only data types 2 and 3 read genotype codes that could clash with the missing code.
  if (s.datatype != 2 && s.datatype != 3) return {};
  static constexpr const char* kGenotypes[] = {"homozygote of allele 1 (\"$A1A1CODE\")",
                                               "heterozygote (\"$A1A1CODE\" + 1)",
                                               "homozygote of allele 2 (\"$A1A1CODE\" + 2)"};
  // The difference is taken in 64 bits so that two extreme int32 codes cannot overflow. Example:
  // "$A1A1CODE" 0 and "$MISSGENOTYPE" 2 give copies 2, the homozygote of allele 2; "$MISSGENOTYPE"
  // 9 gives 9 and no warning.
  const std::int64_t copies = std::int64_t{s.misscodei} - s.a1a1code;
  if (copies < 0 || copies > 2) return {};
  return {"\"$MISSGENOTYPE\" " + std::to_string(s.misscodei) + " is the code of the " +
          kGenotypes[copies] +
          ": every such genotype is read as missing; give the missing genotypes a code of their "
          "own"};
}

std::vector<std::string> unnamed_output_warnings(const RunPlan& p, const Settings& s) {
  // A default-constructed Settings supplies each file keyword's default name, for comparison.
  const Settings defaults;
  struct Output {
    bool on;
    const char* what;
    const char* file_keyword;
    // A pointer to member, so one loop reads each output's file name from both Settings objects.
    std::string Settings::*name;
  };
  const Output outputs[] = {
      {p.out.g, "\"$OUT_GMATRIX\"", "$GMATRIXFILE", &Settings::gmatrixfile},
      {p.out.ginv, "\"$OUT_IGMATRIX\"", "$IGMATRIXFILE", &Settings::igmatrixfile},
      {p.out.g_square, "\"$OUT_G_NXN\"", "$G_NXNFILE", &Settings::g_nxnfile},
      {p.out.ginv_square, "\"$OUT_IG_NXN\"", "$IG_NXNFILE", &Settings::ig_nxnfile},
      {p.out.m, "\"$OUT_M\"", "$M_FILE", &Settings::m_file},
      {p.out.a, "\"$OUT_AMATRIX\"", "$AMATRIXFILE", &Settings::amatrixfile},
      {p.out.a11, "\"$OUT_AMATRIX11\"", "$AMATRIXFILE11", &Settings::amatrixfile11},
  };
  std::vector<std::string> warnings;
  for (const Output& o : outputs) {
    // The test compares values, so a file keyword set explicitly to the default name warns as
    // well.
    if (o.on && s.*(o.name) == defaults.*(o.name)) {
      warnings.push_back(std::string(o.what) + " asks for a file that no \"" + o.file_keyword +
                         "\" names; it is written as \"" + s.*(o.name) + "\"");
    }
  }
  return warnings;
}

}  // namespace gm
