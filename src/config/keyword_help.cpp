#include "config/keyword_help.hpp"

namespace gm {

namespace {

constexpr KeywordHelp kHelp[] = {
    // File keywords (above %PARSTART): the file name on the next line.
    {"$MARKERFILE", "marker.dat", "file name",
     "Genotypes: one line per animal (data types 1-3), or the PLINK .bed (data type 4)."},
    {"$IDFILE", "id.dat", "file name",
     "Animal ID of the marker file, new ID (integer), use code (1 or more: used). Optional for "
     "data type 4: without it every .fam animal is used, its new ID its position 1, 2, ..."},
    {"$MAPFILE", "map.dat", "file name",
     "Marker name, map code (0 leaves the marker out), weight. Optional for data type 4: without "
     "it every .bim marker is used with weight 1; with it each .bim marker needs a line."},
    {"$BIMFILE", "from .bed", "file name",
     "Data type 4: the PLINK .bim (markers); by default the .bed name with .bim for .bed."},
    {"$FAMFILE", "from .bed", "file name",
     "Data type 4: the PLINK .fam (animals); by default the .bed name with .fam for .bed."},
    {"$PEDIGREEFILE", "none", "file name",
     "Animal, sire, dam as new IDs (0 unknown); read for $PROP_A_to_G, $AGSCALE, $OUT_AMATRIX, "
     "$OUT_AMATRIX11."},
    {"$IDBASEFILE", "none", "file name", "New IDs of the base population ($FREQMETHOD 10)."},
    {"$MAPBASEFILE", "none", "file name",
     "Marker name and allele frequency ($FREQMETHOD 11): the frequency of the allele counted "
     "(the larger homozygote code; the second .bim allele for data type 4)."},
    {"$GMATRIXFILE", "none", "file name", "G, triangular ($OUT_GMATRIX 1)."},
    {"$IGMATRIXFILE", "none", "file name", "Inverse of G, triangular ($OUT_IGMATRIX 1)."},
    {"$G_NXNFILE", "none", "file name", "G, n x n ($OUT_G_NXN 1)."},
    {"$IG_NXNFILE", "none", "file name", "Inverse of G, n x n ($OUT_IG_NXN 1)."},
    {"$M_FILE", "none", "file name", "The marker matrix M ($OUT_M 1)."},
    {"$AMATRIXFILE", "none", "file name", "Pedigree matrix A ($OUT_AMATRIX)."},
    {"$AMATRIXFILE11", "none", "file name", "A11, A of the genotyped animals ($OUT_AMATRIX11)."},
    {"$GCTAFILE", "none", "prefix",
     "Binary GRM files of G: prefix.grm.bin, prefix.grm.N.bin, prefix.grm.id (docs/formats.md)."},
    {"$ASREMLFILE", "none", "prefix",
     "Positional files: prefix.grm (G), prefix.giv (inverse, with !LDET), prefix.order."},
    {"$A22IFILE", "a22inverse.txt", "file name", "Inverse of A22 ($OUT_A22I 1)."},
    {"$GIMA22IFILE", "gima22inverse.txt", "file name",
     "tau G-inverse - omega A22-inverse ($OUT_GIMA22I 1)."},
    {"$LOGDETFILE", "none", "file name", "The log-determinant of G, alone on one line."},
    // Numeric keywords (below %PARSTART): the value on the next line.
    {"$DATATYPE", "1", "1, 2, 3, 4",
     "1 two allele codes per marker; 2 genotype codes; 3 expected genotypes (dosages); 4 PLINK "
     "binary .bed/.bim/.fam, SNP-major (the value is the count of the second .bim allele)."},
    {"$DELIMITER", "1", "0, 1",
     "0 fixed width: an ID field, then one character per code (data types 1, 2); 1 codes "
     "separated by blanks or commas."},
    {"$NSKIP", "0", "0 or more", "Fields between the ID and the codes (delimited layout)."},
    {"$A1A1CODE", "0", "integer",
     "Code of the homozygote of allele 1 (data types 2, 3); a1a1code+1 and +2 follow."},
    {"$MISSGENOTYPE", "9", "integer", "Code of a missing genotype (data types 2, 3)."},
    {"$MINMAF", "0.001", "0 to 0.5",
     "Markers whose minor allele frequency is below it are left out."},
    {"$FREQMETHOD", "1", "0, 1, 5, 10, 11",
     "Allele frequencies p: 1 (or any other value) from all used animals; 0 M not centred (p "
     "from the animals for scaling); 5 centred at 0.5; 10 from the base population "
     "($IDBASEFILE); 11 from the user file ($MAPBASEFILE)."},
    {"$SCALEMETHOD", "1", "1, 2, 5, other",
     "Scale of M: 1 G = MM' / sum of 2pq; 2 each marker by 1 / sqrt(2pq L); 5 by 1 / sqrt(L/2); "
     "any other value: each column multiplied by 2pq."},
    {"$ADJSCALEMISS", "1", "0, 1",
     "1 scales each animal's row for its missing genotypes; 0 does not."},
    {"$AGSCALE", "0", "0, 1, 2",
     "Scale G to A: 0 no; 1 over all genotyped animals (the means of the diagonal and off-"
     "diagonal of G match those of A11); 2 over the base population (needs $FREQMETHOD 10)."},
    {"$PROP_A_to_G", "0", "0 to 1", "G = (1 - w) G + w A11: the weight w of A11."},
    {"$DIAG_ADD", "0.01", "0 or more",
     "Added to the diagonal of G (0.01 unless set; 0 adds nothing)."},
    {"$G_ADD", "0", "0 or more", "Added to every element of G."},
    {"$DIAG_ONE", "0", "0 or more", "When above 0: G rescaled to this mean diagonal."},
    {"$CAL_DET", "0", "0, 1", "1 computes the log-determinant of G (log and inverse file)."},
    {"$OUT_GMATRIX", "0", "0, 1", "1 writes G to $GMATRIXFILE."},
    {"$OUT_IGMATRIX", "0", "0, 1", "1 writes the inverse of G to $IGMATRIXFILE."},
    {"$OUT_G_NXN", "0", "0, 1", "1 writes G to $G_NXNFILE."},
    {"$OUT_IG_NXN", "0", "0, 1", "1 writes the inverse to $IG_NXNFILE."},
    {"$OUT_M", "0", "0, 1", "1 writes M to $M_FILE."},
    {"$OUT_AMATRIX", "0", "0, 1", "1 writes A to $AMATRIXFILE."},
    {"$OUT_AMATRIX11", "0", "0, 1", "1 writes A11 to $AMATRIXFILE11."},
    {"$OUTPRECISION", "0", "0 to 99",
     "0 free format; 1 to 99 the digits of the values in the output files."},
    {"$OUT_A22I", "0", "0, 1",
     "1 writes the inverse of A22 (A of the genotyped animals) to $A22IFILE; reads the pedigree."},
    {"$OUT_GIMA22I", "0", "0, 1",
     "1 writes tau G-inverse - omega A22-inverse to $GIMA22IFILE (single-step); reads the "
     "pedigree and inverts G."},
    {"$TAU", "1", "real", "Weight tau of G-inverse in $OUT_GIMA22I."},
    {"$OMEGA", "1", "real", "Weight omega of A22-inverse in $OUT_GIMA22I."},
    {"$A_TRIANGULAR", "0", "0, 1",
     "1 writes the A and A11 files as \"id id value\" records in the precision of "
     "$OUTPRECISION instead of F6.3 columns."},
    {"$THREADS", "0", "0 to 1024",
     "Threads of the program and of BLAS: 0 every core (or OPENBLAS_NUM_THREADS when not "
     "given)."},
};

std::string padded_to(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// Words of text in lines of at most width characters, each line after the first indented.
std::string wrapped(std::string_view text, std::size_t width, std::size_t indent) {
  std::string out;
  std::size_t column = 0;
  std::size_t k = 0;
  while (k < text.size()) {
    const std::size_t end = std::min(text.find(' ', k), text.size());
    const std::string_view word = text.substr(k, end - k);
    if (column > 0 && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    k = end + 1;
  }
  return out;
}

}  // namespace

std::span<const KeywordHelp> keyword_help() {
  return kHelp;
}

std::string usage_text() {
  return "usage: gmatrix [PARFILE]     run the job of PARFILE (default: par.dat)\n"
         "       gmatrix --part i/k [PARFILE]\n"
         "                             part i of k of a run split into row blocks of G: the\n"
         "                             rows of the triangular G files, each file named with\n"
         "                             .part_k_i; the parts, concatenated in order, are the files\n"
         "                             of the whole run\n"
         "       gmatrix --help        this text: the parameter file and every keyword\n"
         "       gmatrix --version     the version and the BLAS/LAPACK in use\n";
}

std::string help_text() {
  std::string t = usage_text();
  t +=
      "\nThe parameter file holds file keywords, each followed by a file name on the next line,\n"
      "then a line %PARSTART, then numeric keywords, each followed by its value on the next line.\n"
      "File names are relative to the working directory. A keyword given twice takes its last\n"
      "value; lines that match no keyword are passed over (with a warning when they start with "
      "$).\n"
      "\nKeyword          Default     Accepted         Meaning\n";
  for (const KeywordHelp& k : kHelp) {
    const std::string head = padded_to(k.keyword, 16) + " " + padded_to(k.fallback, 11) + " " +
                             padded_to(k.accepted, 16) + " ";
    if (head.size() > 46) {
      t += std::string(k.keyword) + "\n" + std::string(17, ' ') +
           "default: " + std::string(k.fallback) + "; accepted: " + std::string(k.accepted) + "\n" +
           std::string(46, ' ');
    } else {
      t += head;
    }
    t += wrapped(k.meaning, 100 - 46, 46) + "\n";
  }
  t +=
      "\nExit status: 0 the run finished; 1 it stopped on an error (the message is on the log and\n"
      "standard error); 2 the command line was wrong.\n";
  return t;
}

std::string keyword_table_markdown() {
  std::string t = "| Keyword | Default | Accepted | Meaning |\n|---|---|---|---|\n";
  for (const KeywordHelp& k : kHelp) {
    t += "| `" + std::string(k.keyword) + "` | " + std::string(k.fallback) + " | " +
         std::string(k.accepted) + " | " + std::string(k.meaning) + " |\n";
  }
  return t;
}

}  // namespace gm
