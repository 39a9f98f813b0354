#pragma once
// The run settings and file names: defaults from the keyword table, set once by the
// parameter-file loader, read by every later phase. Several defaults are single-precision
// constants widened to double and are used exactly as such.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gm {

// Single-precision decimal constants widened to double.
inline constexpr double kSingle0001 = 0.0010000000474974513;  // 0.001
inline constexpr double kSingle001 = 0.009999999776482582;    // 0.01
inline constexpr double kSingle01 = 0.10000000149011612;      // 0.1
inline constexpr double kSingle099 = 0.9900000095367432;      // 0.99
inline constexpr double kSingle1em6 = 9.999999974752427e-07;  // 1e-6

// "$THREADS" not in the parameter file: every core, and no echo line.
inline constexpr std::int32_t kThreadsNotGiven = -2147483647 - 1;
// The most threads "$THREADS" accepts. Far more threads than cores only slow a run down, and
// the OpenMP runtime fails on its own far above this (50,000 end with its message, 100,000 crash
// it). The bound is fixed rather than taken from the machine, so that a parameter file valid on
// one machine is valid on every one: 1024 is above the hardware threads of the largest nodes
// built today (two sockets of 192 cores with two threads each make 768).
inline constexpr std::int32_t kMaxThreads = 1024;

struct Settings {
  // The defaults of the keyword settings below are those of the keyword table
  // (config/keyword_table.cpp), which the constructor applies.
  Settings();

  double minmaf;
  std::int32_t freqmethod;
  std::int32_t scalemethod;
  std::int32_t agscale;
  double p_amatrix;
  double diag_add;
  double g_add;
  double diag_one;
  std::int32_t adjscalemiss;
  std::int32_t detneed;
  std::int32_t outprecision;
  std::int32_t out_g;
  std::int32_t out_ig;
  std::int32_t out_gm;
  std::int32_t out_igm;
  std::int32_t out_m;
  std::int32_t out_a;
  std::int32_t out_a11;
  std::int32_t datatype;
  std::int32_t delimiter;
  std::int32_t nskip;
  std::int32_t a1a1code;
  std::int32_t misscodei;
  // Files for other programs and the single-step matrices (off unless given).
  std::int32_t out_a22i;     // "$OUT_A22I" 1: the inverse of A22
  std::int32_t out_gima22i;  // "$OUT_GIMA22I" 1: tau * G-inverse - omega * A22-inverse
  double tau;
  double omega;
  std::int32_t a_triangular;  // "$A_TRIANGULAR" 1: A and A11 as "id id value" records
  std::int32_t out_ainverse;  // "$OUT_AINVERSE" 1: the sparse inverse of A of the whole pedigree
  std::int32_t out_hinverse;  // "$OUT_HINVERSE" 1: the single-step H-inverse of the whole pedigree

  // $THREADS: 0 or not given (kThreadsNotGiven) means every core.
  std::int32_t threads;

  // Quality control (every filter and check off unless given).
  double mincall_marker;      // "$MINCALLMARKER": markers below this call rate are removed
  double mincall_animal;      // "$MINCALLANIMAL": animals below this call rate are removed
  double minhwe_p;            // "$MINHWEP": markers below this Hardy-Weinberg p-value are removed
  std::int32_t ppcheck;       // "$PPCHECK" 1: parent-progeny conflicts (reads the pedigree)
  double max_pp_conflict;     // "$MAXPPCONFLICT": pairs above this conflict rate are listed
  double max_mk_conflict;     // "$MAXMKCONFLICT": markers above this conflict rate are listed
  std::int32_t gcheck;        // "$GCHECK" 1: duplicates, G's diagonal, G against A22
  double max_gcorr;           // "$MAXGCORR": pairs above this G correlation are listed
  double gdiag_sd;            // "$GDIAGSD": diagonals this many SDs off the mean are listed
  std::int32_t out_qcreport;  // "$OUT_QCREPORT" 1: the HTML report
  std::int32_t pedigree_ids;  // "$PEDIGREE_IDS" 1: the pedigree file in original IDs
  std::int32_t out_ids;       // "$OUT_IDS" 1: files name animals by original IDs
  std::int32_t pedigree_fam;  // "$PEDIGREE_FAM" 1: the pedigree is a PLINK .fam
  std::int32_t direct_write;  // "$DIRECT_WRITE" 1: output files past the page cache
  std::int32_t pedigree_header;  // "$PEDIGREE_HEADER" 1: the pedigree's first line is passed over

  // File names, stored without trailing blanks (the echo pads them to 150 characters).
  std::string mapfile;
  std::string mkfile;
  std::string idfile;
  std::string pdgfile;
  std::string idbasefile;
  std::string mapbasefile;
  std::string gmatrixfile;
  std::string igmatrixfile;
  std::string g_nxnfile;
  std::string ig_nxnfile;
  std::string m_file;
  std::string amatrixfile;
  std::string amatrixfile11;
  std::string gctafile;    // prefix of the binary GRM files; empty: not written
  std::string asremlfile;  // prefix of the positional files; empty: not written
  std::string a22ifile;
  std::string gima22ifile;
  std::string logdetfile;         // empty: not written
  std::string ainversefile;       // the sparse A-inverse ("$OUT_AINVERSE" 1)
  std::string hinversefile;       // H-inverse ("$OUT_HINVERSE" 1)
  std::string qcmarkerfile;       // the markers the filters removed
  std::string qcanimalfile;       // the animals the filters removed
  std::string qcreportfile;       // the HTML report
  std::string unknown_parent;     // the unknown-parent codes of a pedigree in original IDs
  std::string pedigreemapfile;    // the numbers given to the animals of such a pedigree
  std::string notinpedigreefile;  // the genotyped animals outside the pedigree; empty: not written
  // Keep and remove lists of animals (by marker-file ID) and markers (by name); empty: none.
  std::string keepfile;
  std::string removefile;
  std::string extractfile;
  std::string excludefile;
  std::string freqfile;  // the allele frequencies used; empty: not written
  // PLINK .bim and .fam files of data type 4; empty: the .bed name with those extensions.
  std::string bimfile;
  std::string famfile;

  // The parameter file read, named in messages about its settings; empty when none was read (the
  // settings are the defaults and the command line's "--set" options).
  std::string parfile = "par.dat";
  // Where the settings were given, as a message about them names it.
  std::string settings_source() const { return parfile.empty() ? "the command line" : parfile; }
  // The keywords the parameter file set, in file order: an optional input (the map and ID files
  // of data type 4) is read only when its keyword was given.
  std::vector<std::string> given;
  bool was_given(std::string_view keyword) const {
    return std::find(given.begin(), given.end(), keyword) != given.end();
  }

  // The "--set KEYWORD=VALUE" options of the command line ("$KEYWORD=VALUE"), in their order; the
  // echo lists them (and so does the fingerprint of a part).
  std::vector<std::string> set_options;

  // Faults of the parameter file that do not stop the run (an unknown keyword, a value line of
  // several items), each a message naming the line; written after the echo.
  std::vector<std::string> warnings;

  // The pedigree is read when A11 is blended, A or A11 is written, or G is scaled to A.
  bool pedigree_needed() const { return p_amatrix > 0 || out_a > 0 || out_a11 > 0 || agscale > 0; }
  // Whether a quality-control filter is on (the lists of what they removed are written then).
  bool qc_filters() const { return mincall_marker > 0 || mincall_animal > 0 || minhwe_p > 0; }
};

inline constexpr const char* kParFile = "par.dat";
inline constexpr std::size_t kFileNameWidth = 150;

}  // namespace gm
