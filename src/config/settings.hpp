#pragma once
// The run settings and file names: defaults here, set once by the parameter-file loader, read by
// every later phase. Several defaults are single-precision constants widened to double and are
// used exactly as such.

#include <cstdint>
#include <algorithm>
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
  double minmaf = kSingle0001;
  std::int32_t freqmethod = 1;
  std::int32_t scalemethod = 1;
  std::int32_t agscale = 0;
  double p_amatrix = 0.0;
  double diag_add = kSingle001;
  double g_add = 0.0;
  double diag_one = 0.0;
  std::int32_t adjscalemiss = 1;
  std::int32_t detneed = 0;
  std::int32_t outprecision = 0;
  std::int32_t out_g = 0;
  std::int32_t out_ig = 0;
  std::int32_t out_gm = 0;
  std::int32_t out_igm = 0;
  std::int32_t out_m = 0;
  std::int32_t out_a = 0;
  std::int32_t out_a11 = 0;
  std::int32_t datatype = 1;
  std::int32_t delimiter = 1;
  std::int32_t nskip = 0;
  std::int32_t a1a1code = 0;
  std::int32_t misscodei = 9;
  // Files for other programs and the single-step matrices (off unless given).
  std::int32_t out_a22i = 0;      // "$OUT_A22I" 1: the inverse of A22
  std::int32_t out_gima22i = 0;   // "$OUT_GIMA22I" 1: tau * G-inverse - omega * A22-inverse
  double tau = 1.0;
  double omega = 1.0;
  std::int32_t a_triangular = 0;  // "$A_TRIANGULAR" 1: A and A11 as "id id value" records

  // $THREADS: 0 or not given means every core.
  std::int32_t threads = kThreadsNotGiven;

  // File names, stored without trailing blanks (the echo pads them to 150 characters).
  std::string mapfile = "map.dat";
  std::string mkfile = "marker.dat";
  std::string idfile = "id.dat";
  std::string pdgfile = "pedigree file not availbale";
  std::string idbasefile = "idbase file not availbale";
  std::string mapbasefile = "mapbase file not availbale";
  std::string gmatrixfile = "gmatrix file not availbale";
  std::string igmatrixfile = "igmatrix file not availbale";
  std::string g_nxnfile = "g_nxn file not availbale";
  std::string ig_nxnfile = "ig_nxn file not availbale";
  std::string m_file = "Mmatrix file not availbale";
  std::string amatrixfile = "amatrix file not availbale";
  std::string amatrixfile11 = "amatrix11 file not availbale";
  std::string gctafile;    // prefix of the binary GRM files; empty: not written
  std::string asremlfile;  // prefix of the positional files; empty: not written
  std::string a22ifile = "a22inverse.txt";
  std::string gima22ifile = "gima22inverse.txt";
  std::string logdetfile;  // empty: not written
  // PLINK .bim and .fam files of data type 4; empty: the .bed name with those extensions.
  std::string bimfile;
  std::string famfile;

  // The parameter file read, named in messages about its settings.
  std::string parfile = "par.dat";
  // The keywords the parameter file set, in file order: an optional input (the map and ID files
  // of data type 4) is read only when its keyword was given.
  std::vector<std::string> given;
  bool was_given(std::string_view keyword) const {
    return std::find(given.begin(), given.end(), keyword) != given.end();
  }

  // Faults of the parameter file that do not stop the run (an unknown keyword, a value line of
  // several items), each a message naming the line; written after the echo.
  std::vector<std::string> warnings;

  // The pedigree is read when A11 is blended, A or A11 is written, or G is scaled to A.
  bool pedigree_needed() const { return p_amatrix > 0 || out_a > 0 || out_a11 > 0 || agscale > 0; }
};

inline constexpr const char* kParFile = "par.dat";
inline constexpr std::size_t kFileNameWidth = 150;

}  // namespace gm
