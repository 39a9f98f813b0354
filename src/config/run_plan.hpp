#pragma once
// The run plan: the settings decoded once, right after the echo, into what each phase does. Every
// rejection of a setting or of a combination of settings happens in make_run_plan(), before any
// input file is read; the phases take their part of the plan and check nothing again.

#include <cstdint>
#include <string>
#include <vector>

#include "config/genotype_layout.hpp"
#include "config/settings.hpp"

namespace gm {

// Where the allele frequencies come from ("$FREQMETHOD").
enum class FreqSource {
  Genotyped,       // all used animals (every value but 10 and 11)
  BasePopulation,  // 10: the animals of the base-population file
  UserFile,        // 11: the user allele-frequency file
};

// The centring frequency c of a column of M ("$FREQMETHOD" 0 and 5; otherwise p).
enum class Centring { AlleleFrequency, Zero, Half };

// The column scale of M ("$SCALEMETHOD").
enum class ScaleMethod {
  SumOf2pq,     // 1: 1 / sqrt(sum of 2pq)
  Marker2pq,    // 2: 1 / sqrt(2pq(j) * L)
  HalfLoci,     // 5: 1 / sqrt(L / 2) in single precision
  By2pqFactor,  // any other value: multiplied by 2pq(j)
};

// The row factor for missing genotypes ("$ADJSCALEMISS" with the scale method).
enum class RowAdjustment { None, Missing2pq, MissingCount };

// Scaling of G to A ("$AGSCALE").
enum class AgScale { None, AllGenotyped, BasePopulation };

struct MarkerPlan {
  double minmaf = kSingle0001;
  FreqSource source = FreqSource::Genotyped;
  Centring centring = Centring::AlleleFrequency;
  ScaleMethod scale = ScaleMethod::SumOf2pq;
  RowAdjustment row_adjustment = RowAdjustment::Missing2pq;
};

struct AdjustSettings {
  AgScale agscale = AgScale::None;
  bool blend = false;     // A11 blended into G with weight p_amatrix
  bool add_diag = false;  // diag_add added to the diagonal
  bool add_all = false;   // g_add added to every element
  bool rescale = false;   // the mean diagonal rescaled to diag_one
  double p_amatrix = 0.0;
  double diag_add = 0.0;
  double g_add = 0.0;
  double diag_one = 0.0;
};

// Which files the run writes (each an output switched on in the parameter file).
struct OutputSwitches {
  bool g = false;                // "$OUT_GMATRIX" 1: triangular G
  bool g_square = false;         // "$OUT_G_NXN" 1
  bool ginv = false;             // "$OUT_IGMATRIX" 1: triangular inverse
  bool ginv_square = false;      // "$OUT_IG_NXN" 1
  bool m = false;                // "$OUT_M" 1
  bool a = false;                // "$OUT_AMATRIX" > 0
  bool a11 = false;              // "$OUT_AMATRIX11" > 0
  bool a_triangular = false;     // "$A_TRIANGULAR" 1: A and A11 as "id id value" records
  bool gcta = false;             // "$GCTAFILE": binary GRM files of G
  bool asreml = false;           // "$ASREMLFILE": positional files of G and its inverse
  bool a22i = false;             // "$OUT_A22I" 1: the inverse of A22
  bool gima22i = false;          // "$OUT_GIMA22I" 1: tau * G-inverse - omega * A22-inverse
  bool logdet_file = false;      // "$LOGDETFILE": the log-determinant in a file of its own
  bool qc_lists = false;         // a quality-control filter is on: the lists of what it removed
  bool qc_report = false;        // "$OUT_QCREPORT" 1: the HTML report
  bool pedigree_map = false;     // the numbers of a pedigree in original IDs
  bool not_in_pedigree = false;  // "$NOTINPEDIGREEFILE": the genotyped animals outside it
  bool names = false;            // "$OUT_IDS" 1: animals named by original IDs
  bool freq_file = false;        // "$FREQFILE": the allele frequencies G was made with
  bool ainverse = false;         // "$OUT_AINVERSE" 1: the sparse inverse of A of the whole pedigree
  bool hinverse = false;  // "$OUT_HINVERSE" 1: the single-step H-inverse of the whole pedigree
  std::int32_t precision = 0;
  // The outputs that need A22-inverse: the single-step phase runs for them.
  bool single_step() const { return a22i || gima22i || hinverse; }
};

// The file that holds the genotypes.
enum class GenotypeFormat {
  Text,      // "$DATATYPE" 1 to 3: the marker file as text
  PlinkBed,  // 4: a SNP-major PLINK .bed ("$MARKERFILE") with its .bim and .fam
};

struct GenotypeInput {
  GenotypeFormat format = GenotypeFormat::Text;
  std::string bim;  // PlinkBed: the .bim and .fam files
  std::string fam;
  // Whether the map and ID files are read; without them (data type 4 only) every .bim marker is
  // used with weight 1 and every .fam animal is used, its new ID its position in the .fam.
  bool map = true;
  bool ids = true;
};

struct PlinkFiles {
  std::string bim;
  std::string fam;
};

// Quality control: the filters (0: off) and the checks. The filters act on the genotypes before
// the allele frequencies are taken: markers by call rate and Hardy-Weinberg test first, then
// animals by call rate over the markers left.
struct QcPlan {
  double mincall_marker = 0.0;
  double mincall_animal = 0.0;
  double minhwe_p = 0.0;
  bool pp_check = false;  // parent-progeny conflicts over the genotype classes
  double max_pp_conflict = 0.01;
  double max_mk_conflict = 0.05;
  bool g_check = false;      // duplicates and G's diagonal, from G as the product makes it
  bool a22_compare = false;  // G against A22 (g_check with a pedigree read)
  double max_gcorr = 0.95;
  double gdiag_sd = 4.0;
  bool report = false;  // the HTML report (with g_check)

  bool filters() const { return mincall_marker > 0 || mincall_animal > 0 || minhwe_p > 0; }
  // The animal filter changes the used animals, so the genotypes are read before G is placed.
  bool animals_first() const { return mincall_animal > 0; }
  // Whether anything of quality control is on.
  bool any() const { return filters() || pp_check || g_check || report; }
};

struct RunPlan {
  RowLayout layout;  // nvalues set once the map file is read
  GenotypeInput input;
  MarkerPlan markers;
  QcPlan qc;
  AdjustSettings adjust;
  OutputSwitches out;
  bool pedigree = false;  // A11 is made (blending, A or A11 file, scaling to A, G against A22)
  // The pedigree is read (for A11, the parent-progeny check or the sparse A-inverse).
  bool read_pedigree = false;
  bool original_ids = false;  // "$PEDIGREE_IDS" 1: the pedigree file names animals by original IDs
  // "$PEDIGREE_FAM" 1: the pedigree file is a PLINK .fam, its animal IDs the original IDs.
  bool fam_pedigree = false;
  std::string pedigree_file;  // the pedigree file read (when read_pedigree)
  bool factorise = false;    // Cholesky factor of G (inverse, log-determinant, "$OUT_IGMATRIX" > 0)
  bool logdet = false;       // "$CAL_DET" 1: the log line and the inverse file's header
  bool ldet_needed = false;  // the log-determinant is computed (for the log or a file)
  bool invert = false;       // the inverse, for either inverse file
  std::int32_t threads = 0;  // threads of the program and of BLAS; 0: every core
  bool direct_write = false;  // "$DIRECT_WRITE" 1: output files written past the page cache
  double tau = 1.0;           // weights of the single-step difference
  double omega = 1.0;
};

// Throws a Settings error naming the keyword and its accepted values.
RunPlan make_run_plan(const Settings& s);

// The .bim and .fam of data type 4: "$BIMFILE" and "$FAMFILE", or the name of the .bed
// ("$MARKERFILE") with ".bed" replaced by those extensions.
PlinkFiles plink_files(const Settings& s);

// The pedigree file: "$PEDIGREEFILE", or with "$PEDIGREE_FAM" 1 and no "$PEDIGREEFILE" the .fam
// of the genotypes.
std::string pedigree_file(const Settings& s);

// A missing-genotype code that is a genotype's code (data types 2 and 3): one warning, as every
// genotype of that code would be read as missing.
std::vector<std::string> genotype_code_warnings(const Settings& s);

// An output switched on without its file keyword is written under the default name, which holds
// blanks: one warning for each.
std::vector<std::string> unnamed_output_warnings(const RunPlan& p, const Settings& s);

}  // namespace gm
