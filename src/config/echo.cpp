#include "config/echo.hpp"

#include <string>

#include "config/run_plan.hpp"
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

void write_echo(const Settings& s, Console& console) {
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
  // Settings beyond these are echoed only when they are used.
  if (s.out_a22i != 0) integer("Require for output of inverse of A22", 51, s.out_a22i);
  if (s.out_gima22i != 0) {
    integer("Require for output of tau*inv_G - omega*inv_A22", 51, s.out_gima22i);
    real("Weight tau of inv_G", 51, s.tau);
    real("Weight omega of inv_A22", 51, s.omega);
  }
  if (s.a_triangular != 0) integer("Require for A-matrices as triangular records", 51, s.a_triangular);
  if (s.threads != kThreadsNotGiven) integer("Number of threads (0: all cores)", 53, s.threads);
  console.empty();

  auto file = [&](std::string_view label, const std::string& name) {
    console.line(Record().text(padded(label, 25)).text(padded(name, kFileNameWidth)));
  };
  // Data type 4 reads the map and ID files only when named, and names its .bim and .fam.
  const bool plink = s.datatype == 4;
  if (plink && !s.was_given("$MAPFILE")) {
    file("Map file=", "(none: every marker of the .bim file, weight 1)");
  } else {
    file("Map file=", s.mapfile);
  }
  file("Marker file=", s.mkfile);
  if (plink) {
    const PlinkFiles f = plink_files(s);
    file("BIM file=", f.bim);
    file("FAM file=", f.fam);
  }
  if (plink && !s.was_given("$IDFILE")) {
    file("ID file=", "(none: every animal of the .fam file, new ID = its position)");
  } else {
    file("ID file=", s.idfile);
  }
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
  if (!s.gctafile.empty()) file("Output-GCTA GRM prefix=", s.gctafile);
  if (!s.asremlfile.empty()) file("Output-ASReml prefix=", s.asremlfile);
  if (s.out_a22i == 1) file("Output-inv_A22=", s.a22ifile);
  if (s.out_gima22i == 1) file("Output-inv_G-inv_A22=", s.gima22ifile);
  if (!s.logdetfile.empty()) file("Output-log determinant=", s.logdetfile);
}

}  // namespace gm
