#include "config/echo.hpp"

#include <string>

#include "textio/error.hpp"
#include "textio/padded.hpp"

namespace gm {

namespace {

constexpr std::size_t kBannerWidth = 76;

}  // namespace

void write_banner(Console& console) {
  console.line("================== Constructing  G-Matrix and the inverse ==================");
  console.line(std::string(kBannerWidth, ' '));
  console.line(
      padded("       gmatrix: genomic and pedigree relationship matrices, inverse", kBannerWidth));
  console.line(std::string(kBannerWidth, ' '));
  console.line(padded("       for genomic prediction in animal breeding", kBannerWidth));
  console.line(std::string(kBannerWidth, '='));
}

void write_echo(Settings& s, Console& console) {
  auto real = [&](std::string_view label, std::size_t width, double v) {
    console.line(Record().text(padded(label, width)).real(v));
  };
  auto integer = [&](std::string_view label, std::size_t width, std::int32_t v) {
    console.line(Record().text(padded(label, width)).i32(v));
  };
  console.empty();
  real("Minimum MAF", 51, s.minmaf);
  integer("Method to calculate allele frequency", 51, s.freqmethod);
  integer("Method to scale G-matrix", 51, s.scalemethod);
  integer("Require for adjusting G to be the same scale of A", 51, s.agscale);
  real("Percentage of A-matrix to modify G-matrix", 51, s.p_amatrix);
  real("The value to be added to diagonal of G-matrix", 51, s.diag_add);
  real("The value to be added to all elevents of G-matrix", 51, s.g_add);
  real("Re-scale mean of diagonals of G-matrix being one", 51, s.diag_one);
  integer("Adjust scaling  for number of missing genotypes", 51, s.adjscalemiss);
  integer("Require for calculating determinant of G-matrix", 51, s.detneed);
  integer("Require for precision of output files", 51, s.outprecision);
  integer("Require for output of G-matrix", 51, s.out_g);
  integer("Require for output of inv_G-matrix", 51, s.out_ig);
  integer("Require for output of G-matrix in nxn form", 51, s.out_gm);
  integer("Require for output of inv_G-matrix in nxn form", 51, s.out_igm);
  integer("Require for output of m-matrix", 51, s.out_m);
  integer("Require for output of A-matrix", 51, s.out_a);
  integer("Require for output of A-matrix11", 51, s.out_a11);
  integer("data type (1:allele, 2:genotype, 3:E(genotype))", 53, s.datatype);
  integer("delimiter between marker (0:no, 1: delimiter)", 53, s.delimiter);
  integer("n variables between ID and marker code in input data", 53, s.nskip);
  integer("Integer code for genotype a1a1", 53, s.a1a1code);
  integer("Code for missing genotype", 53, s.misscodei);
  if (s.threads != kThreadsNotGiven) integer("Number of threads (0: all cores)", 53, s.threads);
  console.empty();

  auto file = [&](std::string_view label, const std::string& name) {
    console.line(Record().text(padded(label, 25)).text(padded(name, kFileNameWidth)));
  };
  file("Map file=", s.mapfile);
  file("Marker file=", s.mkfile);
  file("ID file=", s.idfile);
  file("Pedigree file=", s.pdgfile);
  if (s.freqmethod == 10) file("ID-base pop file=", s.idbasefile);
  if (s.freqmethod == 11) file("User-provided freq file=", s.mapbasefile);
  file("Output-Gmatrix=", s.gmatrixfile);
  file("Output-InvGmatrix=", s.igmatrixfile);
  file("Output-Gmatrix (nxn)=", s.g_nxnfile);
  file("Output-InvGmatrix (nxn)=", s.ig_nxnfile);
  file("Output-Mmatrix=", s.m_file);
  file("Output-Amatrix=", s.amatrixfile);
  file("Output-Amatrix11=", s.amatrixfile11);

  s.misscoder = static_cast<double>(s.misscodei);
}

void check_settings(const Settings& s) {
  auto reject = [](const std::string& what) {
    throw Error(ErrorKind::Settings, "par.dat: " + what);
  };
  const std::string is = " is ";
  if (s.datatype < 1 || s.datatype > 3) {
    reject("\"$DATATYPE\"" + is + std::to_string(s.datatype) +
           "; accepted values: 1 (allele codes), 2 (genotype codes), 3 (expected genotypes)");
  }
  if (s.delimiter < 0 && s.datatype != 3) {
    reject("\"$DELIMITER\"" + is + std::to_string(s.delimiter) +
           "; accepted values: 0 (fixed-width codes) or 1 and more (delimited)");
  }
  if (s.nskip < 0) {
    reject("\"$NSKIP\"" + is + std::to_string(s.nskip) +
           "; accepted values: 0 or more fields between the ID and the marker codes");
  }
  if (s.outprecision < 0 || s.outprecision > 99) {
    reject("\"$OUTPRECISION\"" + is + std::to_string(s.outprecision) +
           "; accepted values: 0 (free format) to 99 (digits of the value format)");
  }
  if (s.threads < 0 && s.threads != kThreadsNotGiven) {
    reject("\"$THREADS\"" + is + std::to_string(s.threads) +
           "; accepted values: 0 (every core) or the number of threads");
  }
  if (s.agscale >= 3) {
    reject("\"$AGSCALE\"" + is + std::to_string(s.agscale) +
           "; accepted values: 0 (no scaling), 1 (all genotyped animals), 2 (base population)");
  }
  if (s.agscale == 2 && s.freqmethod != 10) {
    reject(
        "\"$AGSCALE\" 2 scales G to A over the base population, which needs \"$FREQMETHOD\" 10 "
        "and a base-population file (\"$IDBASEFILE\"); \"$FREQMETHOD\"" +
        is + std::to_string(s.freqmethod));
  }
}

}  // namespace gm
