/*
 * Holds one table of every parameter-file keyword and derives the rest of the configuration from
 * it. Each entry ties a keyword to exactly one Settings member through a member pointer (a
 * file-name string, a real or an integer). It also carries the keyword's default, its text for
 * --help and the Markdown table, its echo label and line, and its match rank. A constexpr check
 * rejects at compile time any table that breaks its shape. keyword_table hands the entries to the
 * help and echo code, find_keyword looks one up within a section, and the Settings constructor
 * writes every default through the same member pointers.
 */
#include "config/keyword_table.hpp"

#include <algorithm>
#include <array>

#include "config/run_plan.hpp"

namespace gm {

namespace {

// Data type 4 reads the map and ID files only when named, and names its .bim and .fam.
bool plink(const Settings& s) {
  // Four entries share this test. The BIM and FAM entries are echoed only when it holds, and the
  // ID and map entries may show a note in place of a file name.
  return s.datatype == 4;
}

// clang-format off
constexpr Keyword kKeywords[] = {
    // File keywords (above %PARSTART): the file name on the next line.
    {.keyword = "$MARKERFILE", .file = &Settings::mkfile, .file_default = "marker.dat",
     .shown_default = "marker.dat", .accepted = "file name",
     .meaning = "Genotypes: one line per animal (data types 1-3), or the PLINK .bed (data type 4).",
     .label = "Marker file=", .echo_line = 2, .match_rank = 2},
    {.keyword = "$IDFILE", .file = &Settings::idfile, .file_default = "id.dat",
     .shown_default = "id.dat", .accepted = "file name",
     .meaning = "Animal ID of the marker file, new ID (integer), use code (1 or more: used). "
                "Optional for data type 4: without it every .fam animal is used, its new ID its "
                "position 1, 2, ...",
     .label = "ID file=", .echo_line = 5,
     .echo_text = [](const Settings& s) -> std::string {
       // Without $IDFILE, a data type 4 run echoes this note rather than the default name id.dat
       // that the Settings constructor put in idfile. This matches the entry's meaning, which says
       // every .fam animal is then used.
       if (plink(s) && !s.was_given("$IDFILE")) {
         return "(none: every animal of the .fam file, new ID = its position)";
       }
       // Any other data type, or an $IDFILE that was given, echoes the name as it stands in
       // idfile, the default included.
       return s.idfile;
     },
     .match_rank = 10},
    {.keyword = "$MAPFILE", .file = &Settings::mapfile, .file_default = "map.dat",
     .shown_default = "map.dat", .accepted = "file name",
     .meaning = "Marker name, map code (0 leaves the marker out), weight. Optional for data type "
                "4: without it every .bim marker is used with weight 1; with it each .bim marker "
                "needs a line.",
     .label = "Map file=", .echo_line = 1,
     .echo_text = [](const Settings& s) -> std::string {
       // The same rule as the ID entry applies. Data type 4 without $MAPFILE shows that every .bim
       // marker is used with weight 1, in place of the default map.dat.
       if (plink(s) && !s.was_given("$MAPFILE")) {
         return "(none: every marker of the .bim file, weight 1)";
       }
       // Otherwise the stored name is shown, whether given or default.
       return s.mapfile;
     },
     .match_rank = 1},
    {.keyword = "$BIMFILE", .file = &Settings::bimfile, .shown_default = "from .bed",
     .accepted = "file name",
     .meaning = "Data type 4: the PLINK .bim (markers); by default the .bed name with .bim for "
                ".bed.",
     .label = "BIM file=", .echo_line = 3, .echoed = plink,
     .echo_text = [](const Settings& s) { return plink_files(s).bim; }, .match_rank = 19},
    {.keyword = "$FAMFILE", .file = &Settings::famfile, .shown_default = "from .bed",
     .accepted = "file name",
     .meaning = "Data type 4: the PLINK .fam (animals); by default the .bed name with .fam for "
                ".bed.",
     .label = "FAM file=", .echo_line = 4, .echoed = plink,
     .echo_text = [](const Settings& s) { return plink_files(s).fam; }, .match_rank = 20},
    {.keyword = "$PEDIGREEFILE", .file = &Settings::pdgfile,
     .file_default = "pedigree file not availbale", .shown_default = "none",
     .accepted = "file name",
     .meaning = "Animal, sire, dam as new IDs (0 unknown), or in original IDs ($PEDIGREE_IDS 1), "
                "or a PLINK .fam ($PEDIGREE_FAM 1, by default the .fam of the genotypes); read "
                "for $PROP_A_to_G, $AGSCALE, $OUT_AMATRIX, $OUT_AMATRIX11, $OUT_AINVERSE, "
               "$OUT_HINVERSE.",
     .label = "Pedigree file=", .echo_line = 6,
     .echo_text = [](const Settings& s) { return pedigree_file(s); }, .match_rank = 6},
    {.keyword = "$IDBASEFILE", .file = &Settings::idbasefile,
     .file_default = "idbase file not availbale", .shown_default = "none",
     .accepted = "file name", .meaning = "New IDs of the base population ($FREQMETHOD 10).",
     .label = "ID-base pop file=", .echo_line = 7,
     .echoed = [](const Settings& s) { return s.freqmethod == 10; }, .match_rank = 7},
    {.keyword = "$MAPBASEFILE", .file = &Settings::mapbasefile,
     .file_default = "mapbase file not availbale", .shown_default = "none",
     .accepted = "file name",
     .meaning = "Marker name and allele frequency ($FREQMETHOD 11): the frequency of the allele "
                "counted (the larger homozygote code; the second .bim allele for data type 4).",
     .label = "User-provided freq file=", .echo_line = 8,
     .echoed = [](const Settings& s) { return s.freqmethod == 11; }, .match_rank = 9},
    {.keyword = "$GMATRIXFILE", .file = &Settings::gmatrixfile,
     .file_default = "gmatrix file not availbale", .shown_default = "none",
     .accepted = "file name", .meaning = "G, triangular ($OUT_GMATRIX 1).",
     .label = "Output-Gmatrix=", .echo_line = 9, .match_rank = 3},
    {.keyword = "$IGMATRIXFILE", .file = &Settings::igmatrixfile,
     .file_default = "igmatrix file not availbale", .shown_default = "none",
     .accepted = "file name", .meaning = "Inverse of G, triangular ($OUT_IGMATRIX 1).",
     .label = "Output-InvGmatrix=", .echo_line = 10, .match_rank = 4},
    {.keyword = "$G_NXNFILE", .file = &Settings::g_nxnfile,
     .file_default = "g_nxn file not availbale", .shown_default = "none",
     .accepted = "file name", .meaning = "G, n x n ($OUT_G_NXN 1).",
     .label = "Output-Gmatrix (nxn)=", .echo_line = 11, .match_rank = 11},
    {.keyword = "$IG_NXNFILE", .file = &Settings::ig_nxnfile,
     .file_default = "ig_nxn file not availbale", .shown_default = "none",
     .accepted = "file name", .meaning = "Inverse of G, n x n ($OUT_IG_NXN 1).",
     .label = "Output-InvGmatrix (nxn)=", .echo_line = 12, .match_rank = 12},
    {.keyword = "$M_FILE", .file = &Settings::m_file,
     .file_default = "Mmatrix file not availbale", .shown_default = "none",
     .accepted = "file name", .meaning = "The marker matrix M ($OUT_M 1).",
     .label = "Output-Mmatrix=", .echo_line = 13, .match_rank = 13},
    {.keyword = "$AMATRIXFILE", .file = &Settings::amatrixfile,
     .file_default = "amatrix file not availbale", .shown_default = "none",
     .accepted = "file name", .meaning = "Pedigree matrix A ($OUT_AMATRIX).",
     .label = "Output-Amatrix=", .echo_line = 14, .match_rank = 5},
    {.keyword = "$AMATRIXFILE11", .file = &Settings::amatrixfile11,
     .file_default = "amatrix11 file not availbale", .shown_default = "none",
     .accepted = "file name", .meaning = "A11, A of the genotyped animals ($OUT_AMATRIX11).",
     .label = "Output-Amatrix11=", .echo_line = 15, .match_rank = 8},
    {.keyword = "$GCTAFILE", .file = &Settings::gctafile, .shown_default = "none",
     .accepted = "prefix",
     .meaning = "Binary GRM files of G: prefix.grm.bin, prefix.grm.N.bin, prefix.grm.id "
                "(docs/formats.md).",
     .label = "Output-GCTA GRM prefix=", .echo_line = 16,
     .echoed = [](const Settings& s) { return !s.gctafile.empty(); }, .match_rank = 14},
    {.keyword = "$ASREMLFILE", .file = &Settings::asremlfile, .shown_default = "none",
     .accepted = "prefix",
     .meaning = "Positional files: prefix.grm (G), prefix.giv (inverse, with !LDET), "
                "prefix.order.",
     .label = "Output-ASReml prefix=", .echo_line = 17,
     .echoed = [](const Settings& s) { return !s.asremlfile.empty(); }, .match_rank = 15},
    {.keyword = "$A22IFILE", .file = &Settings::a22ifile, .file_default = "a22inverse.txt",
     .shown_default = "a22inverse.txt", .accepted = "file name",
     .meaning = "Inverse of A22 ($OUT_A22I 1).",
     .label = "Output-inv_A22=", .echo_line = 18,
     .echoed = [](const Settings& s) { return s.out_a22i == 1; }, .match_rank = 16},
    {.keyword = "$GIMA22IFILE", .file = &Settings::gima22ifile,
     .file_default = "gima22inverse.txt", .shown_default = "gima22inverse.txt",
     .accepted = "file name", .meaning = "tau G-inverse - omega A22-inverse ($OUT_GIMA22I 1).",
     .label = "Output-inv_G-inv_A22=", .echo_line = 19,
     .echoed = [](const Settings& s) { return s.out_gima22i == 1; }, .match_rank = 17},
    {.keyword = "$LOGDETFILE", .file = &Settings::logdetfile, .shown_default = "none",
     .accepted = "file name", .meaning = "The log-determinant of G, alone on one line.",
     .label = "Output-log determinant=", .echo_line = 20,
     .echoed = [](const Settings& s) { return !s.logdetfile.empty(); }, .match_rank = 18},

    {.keyword = "$QCMARKERFILE", .file = &Settings::qcmarkerfile, .file_default = "qc_markers.txt",
     .shown_default = "qc_markers.txt", .accepted = "file name",
     .meaning = "The markers the quality-control filters removed, with the reason and the "
                "statistic (written when a filter is on).",
     .label = "Output-QC markers removed=", .echo_line = 21,
     .echoed = [](const Settings& s) { return s.qc_filters(); }, .match_rank = 21},
    {.keyword = "$QCANIMALFILE", .file = &Settings::qcanimalfile, .file_default = "qc_animals.txt",
     .shown_default = "qc_animals.txt", .accepted = "file name",
     .meaning = "The animals the quality-control filters removed, with the reason and the "
                "statistic (written when a filter is on).",
     .label = "Output-QC animals removed=", .echo_line = 22,
     .echoed = [](const Settings& s) { return s.qc_filters(); }, .match_rank = 22},
    {.keyword = "$QCREPORTFILE", .file = &Settings::qcreportfile, .file_default = "qc_report.html",
     .shown_default = "qc_report.html", .accepted = "file name",
     .meaning = "The quality-control report, one HTML file with its plots ($OUT_QCREPORT 1).",
     .label = "Output-QC report=", .echo_line = 23,
     .echoed = [](const Settings& s) { return s.out_qcreport == 1; }, .match_rank = 23},

    {.keyword = "$UNKNOWN_PARENT", .file = &Settings::unknown_parent, .several = true,
     .file_default = "0",
     .shown_default = "0", .accepted = "text",
     .meaning = "The unknown-parent code of a pedigree in original IDs ($PEDIGREE_IDS 1), e.g. 0, "
                "NA or a dot; several codes on the value line (0 NA) are all unknown, and so is "
                "an empty field of a comma-separated line.",
     .label = "Unknown-parent code=", .echo_line = 24,
     .echoed = [](const Settings& s) { return s.pedigree_ids == 1; }, .match_rank = 24},
    {.keyword = "$PEDIGREEMAPFILE", .file = &Settings::pedigreemapfile,
     .file_default = "pedigree_map.txt", .shown_default = "pedigree_map.txt",
     .accepted = "file name",
     .meaning = "The numbers given to the animals of a pedigree in original IDs: original ID, "
                "number, 1 when genotyped ($PEDIGREE_IDS 1).",
     .label = "Output-pedigree ID map=", .echo_line = 25,
     .echoed = [](const Settings& s) { return s.pedigree_ids == 1 || s.pedigree_fam == 1; },
     .match_rank = 25},
    {.keyword = "$AINVERSEFILE", .file = &Settings::ainversefile, .file_default = "ainverse.txt",
     .shown_default = "ainverse.txt", .accepted = "file name",
     .meaning = "The sparse inverse of A of the whole pedigree ($OUT_AINVERSE 1): \"row column "
                "value\" lines of the lower triangle, rows and columns the pedigree's new IDs "
                "(docs/formats.md).",
     .label = "Output-inv_A (sparse)=", .echo_line = 26,
     .echoed = [](const Settings& s) { return s.out_ainverse == 1; }, .match_rank = 26},
    {.keyword = "$HINVERSEFILE", .file = &Settings::hinversefile, .file_default = "hinverse.txt",
     .shown_default = "hinverse.txt", .accepted = "file name",
     .meaning = "The single-step H-inverse of the whole pedigree ($OUT_HINVERSE 1): A-inverse "
                "with $TAU G-inverse - $OMEGA A22-inverse added at the genotyped animals, in the "
                "layout of $AINVERSEFILE with !TAU and !OMEGA lines (docs/formats.md).",
     .label = "Output-inv_H=", .echo_line = 27,
     .echoed = [](const Settings& s) { return s.out_hinverse == 1; }, .match_rank = 27},
    {.keyword = "$NOTINPEDIGREEFILE", .file = &Settings::notinpedigreefile,
     .shown_default = "none", .accepted = "file name",
     .meaning = "The genotyped animals that have no line in the pedigree file, by marker-file ID "
                "and new ID (needs a run that reads the pedigree).",
     .label = "Output-not in pedigree=", .echo_line = 28,
     .echoed = [](const Settings& s) { return !s.notinpedigreefile.empty(); }, .match_rank = 28},

    // Keep and remove lists, applied as use code 0 and map code 0 are.
    {.keyword = "$KEEPFILE", .file = &Settings::keepfile, .shown_default = "none",
     .accepted = "file name",
     .meaning = "Animals to keep, one a line by marker-file ID (with a .fam: IID, or FID IID); "
                "the others are left out as by use code 0 (PLINK's --keep).",
     .label = "Keep animals list=", .echo_line = 29,
     .echoed = [](const Settings& s) { return !s.keepfile.empty(); }, .match_rank = 29},
    {.keyword = "$REMOVEFILE", .file = &Settings::removefile, .shown_default = "none",
     .accepted = "file name",
     .meaning = "Animals to leave out, one a line as in $KEEPFILE (PLINK's --remove).",
     .label = "Remove animals list=", .echo_line = 30,
     .echoed = [](const Settings& s) { return !s.removefile.empty(); }, .match_rank = 30},
    {.keyword = "$EXTRACTFILE", .file = &Settings::extractfile, .shown_default = "none",
     .accepted = "file name",
     .meaning = "Markers to keep, by the name that begins each line (a map or frequency file "
                "serves); the others are left out as by map code 0 (PLINK's --extract).",
     .label = "Extract markers list=", .echo_line = 31,
     .echoed = [](const Settings& s) { return !s.extractfile.empty(); }, .match_rank = 31},
    {.keyword = "$EXCLUDEFILE", .file = &Settings::excludefile, .shown_default = "none",
     .accepted = "file name",
     .meaning = "Markers to leave out, by the name that begins each line (PLINK's --exclude).",
     .label = "Exclude markers list=", .echo_line = 32,
     .echoed = [](const Settings& s) { return !s.excludefile.empty(); }, .match_rank = 32},
    {.keyword = "$FREQFILE", .file = &Settings::freqfile, .shown_default = "none",
     .accepted = "file name",
     .meaning = "The allele frequencies G was made with: the name and frequency of every used "
                "marker, as $MAPBASEFILE reads them ($FREQMETHOD 11 makes the same G for a later "
                "batch).",
     .label = "Output-allele freqs=", .echo_line = 33,
     .echoed = [](const Settings& s) { return !s.freqfile.empty(); }, .match_rank = 33},

    // Numeric keywords (below %PARSTART): the value on the next line.
    {.keyword = "$DATATYPE", .integer = &Settings::datatype, .conversion = Conversion::Trunc,
     .integer_default = 1, .shown_default = "1", .accepted = "1, 2, 3, 4",
     .meaning = "1 two allele codes per marker; 2 genotype codes; 3 expected genotypes "
                "(dosages); 4 PLINK binary .bed/.bim/.fam, SNP-major (the value is the count of "
                "the second .bim allele).",
     .label = "data type (1:allele, 2:genotype, 3:E(genotype))", .label_width = 53,
     .echo_line = 19, .match_rank = 114},
    {.keyword = "$DELIMITER", .integer = &Settings::delimiter, .conversion = Conversion::Trunc,
     .integer_default = 1, .shown_default = "1", .accepted = "0 or more",
     .meaning = "Data types 1, 2: 0 fixed width, an ID field then one character per code; 1 or "
                "more codes separated by blanks or commas. Data type 3 is always delimited.",
     .label = "delimiter between marker (0:no, 1: delimiter)", .label_width = 53,
     .echo_line = 20, .match_rank = 115},
    {.keyword = "$NSKIP", .integer = &Settings::nskip, .conversion = Conversion::Trunc,
     .shown_default = "0", .accepted = "0 or more",
     .meaning = "Fields between the ID and the codes (delimited layout).",
     .label = "n variables between ID and marker code in input data", .label_width = 53,
     .echo_line = 21, .match_rank = 116},
    {.keyword = "$A1A1CODE", .integer = &Settings::a1a1code, .conversion = Conversion::Trunc,
     .shown_default = "0", .accepted = "integer",
     .meaning = "Code of the homozygote of allele 1 (data types 2, 3); a1a1code+1 and +2 follow.",
     .label = "Integer code for genotype a1a1", .label_width = 53, .echo_line = 22,
     .match_rank = 117},
    {.keyword = "$MISSGENOTYPE", .integer = &Settings::misscodei,
     .conversion = Conversion::Trunc, .integer_default = 9, .shown_default = "9",
     .accepted = "integer", .meaning = "Code of a missing genotype (data types 2, 3).",
     .label = "Code for missing genotype", .label_width = 53, .echo_line = 23,
     .match_rank = 118},
    {.keyword = "$MINMAF", .real = &Settings::minmaf, .real_default = kSingle0001,
     .shown_default = "0.0010000000474974513", .accepted = "real",
     .meaning = "Markers whose minor allele frequency is below it are left out. The default is "
                "0.001 in single precision widened to double, 0.0010000000474974513: a marker of "
                "minor allele frequency exactly 0.001 is left out by default, kept when 0.001 is "
                "written.",
     .label = "Minimum MAF", .label_width = 51, .echo_line = 1, .match_rank = 101},
    {.keyword = "$FREQMETHOD", .integer = &Settings::freqmethod,
     .conversion = Conversion::PlusTenthTrunc, .integer_default = 1, .shown_default = "1",
     .accepted = "integer",
     .meaning = "Allele frequencies p: 1 (or any other value) from all used animals; 0 M not "
                "centred (p from the animals for scaling); 5 centred at 0.5; 10 from the base "
                "population ($IDBASEFILE); 11 from the user file ($MAPBASEFILE).",
     .label = "Method to calculate allele frequency", .label_width = 51, .echo_line = 2,
     .match_rank = 102},
    {.keyword = "$SCALEMETHOD", .integer = &Settings::scalemethod,
     .conversion = Conversion::PlusTenthTrunc, .integer_default = 1, .shown_default = "1",
     .accepted = "1, 2, 5, other",
     .meaning = "Scale of M: 1 G = MM' / sum of 2pq; 2 each marker by 1 / sqrt(2pq L); 5 by 1 / "
                "sqrt(L/2); any other value: each column multiplied by 2pq.",
     .label = "Method to scale G-matrix", .label_width = 51, .echo_line = 3, .match_rank = 103},
    {.keyword = "$ADJSCALEMISS", .integer = &Settings::adjscalemiss,
     .conversion = Conversion::PlusTenthTrunc, .integer_default = 1, .shown_default = "1",
     .accepted = "integer",
     .meaning = "1 or more scales each animal's row for its missing genotypes; 0 or less does "
                "not.",
     .label = "Adjust scaling  for number of missing genotypes", .label_width = 51,
     .echo_line = 9, .match_rank = 120},
    {.keyword = "$AGSCALE", .integer = &Settings::agscale,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0", .accepted = "2 or less",
     .meaning = "Scale G to A: 0 (or less) no; 1 over all genotyped animals (the means of the "
                "diagonal and off-diagonal of G match those of A11); 2 over the base population "
                "(needs $FREQMETHOD 10).",
     .label = "Require for adjusting G to be the same scale of A", .label_width = 51,
     .echo_line = 4, .match_rank = 113},
    {.keyword = "$PROP_A_to_G", .real = &Settings::p_amatrix, .shown_default = "0",
     .accepted = "real", .meaning = "G = (1 - w) G + w A11: the weight w of A11.",
     .label = "Percentage of A-matrix to modify G-matrix", .label_width = 51, .echo_line = 5,
     .match_rank = 107},
    {.keyword = "$DIAG_ADD", .real = &Settings::diag_add, .real_default = kSingle001,
     .shown_default = "0.009999999776482582", .accepted = "real",
     .meaning = "Added to the diagonal of G (0 or less adds nothing). The default is 0.01 in "
                "single precision widened to double, 0.009999999776482582: writing 0.01 adds "
                "2.2e-10 more.",
     .label = "The value to be added to diagonal of G-matrix", .label_width = 51,
     .echo_line = 6, .match_rank = 104},
    {.keyword = "$G_ADD", .real = &Settings::g_add, .shown_default = "0", .accepted = "real",
     .meaning = "Added to every element of G (0 or less adds nothing).",
     .label = "The value to be added to all elevents of G-matrix", .label_width = 51,
     .echo_line = 7, .match_rank = 105},
    {.keyword = "$DIAG_ONE", .real = &Settings::diag_one, .shown_default = "0",
     .accepted = "real", .meaning = "When above 0: G rescaled to this mean diagonal.",
     .label = "Re-scale mean of diagonals of G-matrix being one", .label_width = 51,
     .echo_line = 8, .match_rank = 106},
    {.keyword = "$CAL_DET", .integer = &Settings::detneed,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 computes the log-determinant of G (log and inverse file).",
     .label = "Require for calculating determinant of G-matrix", .label_width = 51,
     .echo_line = 10, .match_rank = 108},
    {.keyword = "$OUT_GMATRIX", .integer = &Settings::out_g,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)", .meaning = "1 writes G to $GMATRIXFILE.",
     .label = "Require for output of G-matrix", .label_width = 51, .echo_line = 12,
     .match_rank = 109},
    {.keyword = "$OUT_IGMATRIX", .integer = &Settings::out_ig,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0", .accepted = "integer",
     .meaning = "1 writes the inverse of G to $IGMATRIXFILE; 2 or more only factorises G "
                "(Cholesky), which stops the run when G is not positive definite.",
     .label = "Require for output of inv_G-matrix", .label_width = 51, .echo_line = 13,
     .match_rank = 110},
    {.keyword = "$OUT_G_NXN", .integer = &Settings::out_gm,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)", .meaning = "1 writes G to $G_NXNFILE.",
     .label = "Require for output of G-matrix in nxn form", .label_width = 51, .echo_line = 14,
     .match_rank = 121},
    {.keyword = "$OUT_IG_NXN", .integer = &Settings::out_igm,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)", .meaning = "1 writes the inverse to $IG_NXNFILE.",
     .label = "Require for output of inv_G-matrix in nxn form", .label_width = 51,
     .echo_line = 15, .match_rank = 122},
    {.keyword = "$OUT_M", .integer = &Settings::out_m, .conversion = Conversion::PlusTenthTrunc,
     .shown_default = "0", .accepted = "0, 1 (other: 0)", .meaning = "1 writes M to $M_FILE.",
     .label = "Require for output of m-matrix", .label_width = 51, .echo_line = 16,
     .match_rank = 123},
    {.keyword = "$OUT_AMATRIX", .integer = &Settings::out_a,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0", .accepted = "integer",
     .meaning = "1 or more writes A to $AMATRIXFILE.",
     .label = "Require for output of A-matrix", .label_width = 51, .echo_line = 17,
     .match_rank = 111},
    {.keyword = "$OUT_AMATRIX11", .integer = &Settings::out_a11,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0", .accepted = "integer",
     .meaning = "1 or more writes A11 to $AMATRIXFILE11.",
     .label = "Require for output of A-matrix11", .label_width = 51, .echo_line = 18,
     .match_rank = 112},
    {.keyword = "$OUTPRECISION", .integer = &Settings::outprecision,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0", .accepted = "0 to 99",
     .meaning = "0 free format; 1 to 99 the digits of the values in the output files.",
     .label = "Require for precision of output files", .label_width = 51, .echo_line = 11,
     .match_rank = 119},
    // Echoed only when set, so that files without them keep their echo.
    {.keyword = "$OUT_A22I", .integer = &Settings::out_a22i,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 writes the inverse of A22 (A of the genotyped animals) to $A22IFILE; reads "
                "the pedigree.",
     .label = "Require for output of inverse of A22", .label_width = 51, .echo_line = 24,
     .echoed = [](const Settings& s) { return s.out_a22i != 0; }, .match_rank = 124},
    {.keyword = "$OUT_GIMA22I", .integer = &Settings::out_gima22i,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 writes tau G-inverse - omega A22-inverse to $GIMA22IFILE (single-step); reads "
                "the pedigree and inverts G.",
     .label = "Require for output of tau*inv_G - omega*inv_A22", .label_width = 51,
     .echo_line = 25, .echoed = [](const Settings& s) { return s.out_gima22i != 0; },
     .match_rank = 125},
    {.keyword = "$TAU", .real = &Settings::tau, .real_default = 1.0, .shown_default = "1",
     .accepted = "real", .meaning = "Weight tau of G-inverse in $OUT_GIMA22I and $OUT_HINVERSE.",
     .label = "Weight tau of inv_G", .label_width = 51, .echo_line = 26,
     .echoed = [](const Settings& s) { return s.out_gima22i != 0 || s.out_hinverse != 0; },
     .match_rank = 126},
    {.keyword = "$OMEGA", .real = &Settings::omega, .real_default = 1.0, .shown_default = "1",
     .accepted = "real",
     .meaning = "Weight omega of A22-inverse in $OUT_GIMA22I and $OUT_HINVERSE.",
     .label = "Weight omega of inv_A22", .label_width = 51, .echo_line = 27,
     .echoed = [](const Settings& s) { return s.out_gima22i != 0 || s.out_hinverse != 0; },
     .match_rank = 127},
    {.keyword = "$A_TRIANGULAR", .integer = &Settings::a_triangular,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 writes the A and A11 files as \"id id value\" records in the precision of "
                "$OUTPRECISION instead of F6.3 columns.",
     .label = "Require for A-matrices as triangular records", .label_width = 51,
     .echo_line = 28, .echoed = [](const Settings& s) { return s.a_triangular != 0; },
     .match_rank = 128},
    {.keyword = "$THREADS", .integer = &Settings::threads, .conversion = Conversion::Trunc,
     .integer_default = kThreadsNotGiven, .shown_default = "0", .accepted = "0 to 1024",
     .meaning = "Threads of the program, BLAS, oneDNN and the pedigree phase: 0 every core; when "
                "not given the libraries' defaults (OMP_NUM_THREADS, OPENBLAS_NUM_THREADS, else "
                "every core). In gmatrix-mpi each process takes its share of its node's cores "
                "unless 1 or more is given.",
     .label = "Number of threads (0: all cores)", .label_width = 53, .echo_line = 29,
     .echoed = [](const Settings& s) { return s.threads != kThreadsNotGiven; },
     .match_rank = 129},
    {.keyword = "$MINCALLMARKER", .real = &Settings::mincall_marker, .shown_default = "0",
     .accepted = "0 to 1",
     .meaning = "Markers genotyped in a smaller share of the used animals are removed (0: off).",
     .label = "Minimum call rate of a marker", .label_width = 53, .echo_line = 30,
     .echoed = [](const Settings& s) { return s.mincall_marker != 0; }, .match_rank = 130},
    {.keyword = "$MINCALLANIMAL", .real = &Settings::mincall_animal, .shown_default = "0",
     .accepted = "0 to 1",
     .meaning = "Animals genotyped at a smaller share of the markers left by the marker filters "
                "are removed (0: off); allele frequencies come from the animals kept.",
     .label = "Minimum call rate of an animal", .label_width = 53, .echo_line = 31,
     .echoed = [](const Settings& s) { return s.mincall_animal != 0; }, .match_rank = 131},
    {.keyword = "$MINHWEP", .real = &Settings::minhwe_p, .shown_default = "0",
     .accepted = "0 to 1",
     .meaning = "Markers whose Hardy-Weinberg exact test p-value is smaller are removed (0: off).",
     .label = "Minimum Hardy-Weinberg p-value of a marker", .label_width = 53, .echo_line = 32,
     .echoed = [](const Settings& s) { return s.minhwe_p != 0; }, .match_rank = 132},
    {.keyword = "$PPCHECK", .integer = &Settings::ppcheck,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 counts opposing homozygotes of every genotyped parent-progeny pair of the "
                "pedigree (reads the pedigree) and lists the pairs and markers above the limits.",
     .label = "Check of parent-progeny conflicts", .label_width = 53, .echo_line = 33,
     .echoed = [](const Settings& s) { return s.ppcheck != 0; }, .match_rank = 133},
    {.keyword = "$MAXPPCONFLICT", .real = &Settings::max_pp_conflict, .real_default = 0.01,
     .shown_default = "0.01", .accepted = "0 to 1",
     .meaning = "Parent-progeny pairs with a larger share of conflicting markers are listed.",
     .label = "Largest conflict rate of a pair", .label_width = 53, .echo_line = 34,
     .echoed = [](const Settings& s) { return s.ppcheck != 0; }, .match_rank = 134},
    {.keyword = "$MAXMKCONFLICT", .real = &Settings::max_mk_conflict, .real_default = 0.05,
     .shown_default = "0.05", .accepted = "0 to 1",
     .meaning = "Markers that conflict in a larger share of the pairs genotyped at them are listed.",
     .label = "Largest conflict rate of a marker", .label_width = 53, .echo_line = 35,
     .echoed = [](const Settings& s) { return s.ppcheck != 0; }, .match_rank = 135},
    {.keyword = "$GCHECK", .integer = &Settings::gcheck,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 lists pairs that look like duplicates and animals whose G diagonal is out of "
                "range, and compares G with A22 when the pedigree is read (whole G only).",
     .label = "Checks of G", .label_width = 53, .echo_line = 36,
     .echoed = [](const Settings& s) { return s.gcheck != 0; },
     .match_rank = 136},
    {.keyword = "$MAXGCORR", .real = &Settings::max_gcorr, .real_default = 0.95,
     .shown_default = "0.95", .accepted = "real",
     .meaning = "Pairs with G_ij / sqrt(G_ii G_jj) above this, over the markers both are "
                "genotyped at, are listed as possible duplicates.",
     .label = "Largest G correlation of a pair", .label_width = 53, .echo_line = 37,
     .echoed = [](const Settings& s) { return s.gcheck != 0 || s.out_qcreport != 0; },
     .match_rank = 137},
    {.keyword = "$GDIAGSD", .real = &Settings::gdiag_sd, .real_default = 4.0,
     .shown_default = "4", .accepted = "above 0",
     .meaning = "Animals whose G diagonal is more standard deviations from the mean are listed.",
     .label = "Largest distance of a G diagonal (SD)", .label_width = 53, .echo_line = 38,
     .echoed = [](const Settings& s) { return s.gcheck != 0 || s.out_qcreport != 0; },
     .match_rank = 138},
    {.keyword = "$OUT_QCREPORT", .integer = &Settings::out_qcreport,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 writes the quality-control report to $QCREPORTFILE (turns on $GCHECK; whole "
                "G only).",
     .label = "Require for output of the QC report", .label_width = 53, .echo_line = 39,
     .echoed = [](const Settings& s) { return s.out_qcreport != 0; }, .match_rank = 139},
    {.keyword = "$PEDIGREE_IDS", .integer = &Settings::pedigree_ids,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1: the pedigree file names animals, sires and dams by original IDs (the genotyped "
                "ones by their marker-file IDs); they are numbered parents first and the numbers "
                "written to $PEDIGREEMAPFILE. 0: new IDs (integers).",
     .label = "Pedigree in original IDs", .label_width = 53, .echo_line = 40,
     .echoed = [](const Settings& s) { return s.pedigree_ids != 0; }, .match_rank = 140},
    {.keyword = "$OUT_IDS", .integer = &Settings::out_ids,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1: the files that name animals by new ID (triangular, n x n, M, A11 and "
                "single-step files) name them by marker-file ID (FID_IID in a .fam whose families "
                "share IIDs), and the A file by the pedigree's own IDs with $PEDIGREE_IDS 1.",
     .label = "Original IDs in the output files", .label_width = 53, .echo_line = 41,
     .echoed = [](const Settings& s) { return s.out_ids != 0; }, .match_rank = 141},
    {.keyword = "$OUT_AINVERSE", .integer = &Settings::out_ainverse,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 writes the sparse inverse of A of the whole pedigree to $AINVERSEFILE (reads "
                "the pedigree; every layout, no G needed).",
     .label = "Require for output of sparse inverse of A", .label_width = 53, .echo_line = 42,
     .echoed = [](const Settings& s) { return s.out_ainverse != 0; }, .match_rank = 142},
    {.keyword = "$OUT_HINVERSE", .integer = &Settings::out_hinverse,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 writes H-inverse, A-inverse of the whole pedigree plus $TAU G-inverse - $OMEGA "
                "A22-inverse at the genotyped animals, to $HINVERSEFILE (reads the pedigree and "
                "inverts G; not in a part of a split run).",
     .label = "Require for output of single-step H-inverse", .label_width = 53, .echo_line = 43,
     .echoed = [](const Settings& s) { return s.out_hinverse != 0; }, .match_rank = 143},
    {.keyword = "$PEDIGREE_FAM", .integer = &Settings::pedigree_fam,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1: the pedigree is a PLINK .fam, by default the .fam of the genotypes (data type "
                "4) or the one $PEDIGREEFILE names: an animal is its family and animal ID (FID, "
                "IID), the father and mother columns its sire and dam of the same family, 0 "
                "unknown; named by IID, or FID_IID where families share IIDs; numbered as with "
                "$PEDIGREE_IDS 1 ($PEDIGREEMAPFILE).",
     .label = "Pedigree from a PLINK .fam file", .label_width = 53, .echo_line = 44,
     .echoed = [](const Settings& s) { return s.pedigree_fam != 0; }, .match_rank = 144},
    {.keyword = "$DIRECT_WRITE", .integer = &Settings::direct_write,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1 writes the output files straight to the disk, past the system's page cache "
                "(O_DIRECT; the same bytes): less system time where fresh memory is dear, as on "
                "virtual machines that hand freed memory back, but the run waits for the disk.",
     .label = "Output files written past the page cache", .label_width = 53, .echo_line = 45,
     .echoed = [](const Settings& s) { return s.direct_write != 0; }, .match_rank = 145},
    {.keyword = "$PEDIGREE_HEADER", .integer = &Settings::pedigree_header,
     .conversion = Conversion::PlusTenthTrunc, .shown_default = "0",
     .accepted = "0, 1 (other: 0)",
     .meaning = "1: the first line of the pedigree file names its columns and is passed over.",
     .label = "Pedigree file with a header line", .label_width = 53, .echo_line = 46,
     .echoed = [](const Settings& s) { return s.pedigree_header != 0; }, .match_rank = 146},
};
// clang-format on

constexpr std::size_t kFileCount = static_cast<std::size_t>(std::count_if(
    std::begin(kKeywords), std::end(kKeywords), [](const Keyword& k) { return k.is_file(); }));

// Each keyword is listed once and sets one member of its own; its echo line has a place of its own
// in its block (1 to the size of the block), its match rank one of its own, file keywords ranking
// before numeric ones.
constexpr bool well_formed() {
  // n counts every entry of both blocks. It sizes the echo counters below, whose slot 0 stays
  // unused because echo lines start at 1.
  constexpr std::size_t n = std::size(kKeywords);
  std::array<int, n + 1> echo_file{}, echo_numeric{};
  // Keeps one counter per match rank across both blocks, so a rank may be used once in the whole
  // table. The size, twice kFirstNumericRank, is the ceiling a numeric rank must stay below.
  std::array<int, 2 * kFirstNumericRank> rank{};
  // The checks run entry by entry and stop at the first broken rule. The result says only whether
  // the whole table passes.
  for (const Keyword& k : kKeywords) {
    // Each bool converts to 0 or 1, so members counts the member pointers the entry sets. An entry
    // with none, or with two such as a file and a real pointer, is rejected. This is what lets
    // write_echo choose real or integer by a single null test, and lets the Settings constructor
    // assign through whichever pointer is set.
    const int members = (k.file != nullptr) + (k.real != nullptr) + (k.integer != nullptr);
    if (members != 1) return false;
    // Every text shown in the help, the Markdown table or the echo must be present. file_default
    // is not among them, so file keywords such as $BIMFILE or $GCTAFILE may leave it out.
    if (k.keyword.empty() || k.shown_default.empty() || k.accepted.empty() || k.meaning.empty() ||
        k.label.empty()) {
      return false;
    }
    // File labels are padded to the shared kFileLabelWidth, so their own width must stay 0. A
    // numeric label must fit in its label_width, as "Minimum MAF" (11 characters) fits within 51,
    // so the label fits the column the echo gives it.
    if (k.is_file() ? k.label_width != 0 : k.label_width < k.label.size()) return false;
    // Only the file block of write_echo calls echo_text, so a numeric entry carrying one would
    // never use it. This check makes such an entry a build failure.
    if (!k.is_file() && k.echo_text != nullptr) return false;
    // The echo lines of a block must lie in 1 to its size and, by the counter test, be distinct.
    // With as many distinct values as slots, every line from 1 to the size is used once, so each
    // sorted echo block has no gap or duplicate. A new file keyword therefore needs echo_line
    // equal to the new kFileCount, unless the others are renumbered.
    const std::size_t block = k.is_file() ? kFileCount : n - kFileCount;
    // The cast comes before the test, but the test checks the signed echo_line first. A negative
    // value, which would cast to a huge number, is therefore rejected before line is used as an
    // index.
    const auto line = static_cast<std::size_t>(k.echo_line);
    // Picks the counter array of the entry's own block by reference, so the increment below lands
    // in the array kept across the loop.
    auto& echo = k.is_file() ? echo_file : echo_numeric;
    // The bounds tests come before the post-increment, so a counter is read and bumped only for a
    // line in range. The increment returns the old count, which is nonzero when an earlier entry
    // of the same block already took that line.
    if (k.echo_line < 1 || line > block || echo[line]++ != 0) return false;
    const auto r = static_cast<std::size_t>(k.match_rank);
    // The match rank follows the same scheme: 1 or more, below twice kFirstNumericRank, and never
    // shared by two entries of either block.
    if (k.match_rank < 1 || r >= rank.size() || rank[r]++ != 0) return false;
    // File keywords must rank below kFirstNumericRank and numeric keywords at or above it, so
    // every file keyword ranks before every numeric one. In this table the file ranks start at 1
    // and the numeric ranks at 101.
    if (k.is_file() != (k.match_rank < kFirstNumericRank)) return false;
    // Each entry is compared with every other, so the check grows with the square of the table
    // size. That cost is paid only at compile time.
    for (const Keyword& other : kKeywords) {
      // An entry is skipped only against itself, by address, so a true duplicate elsewhere in the
      // table is still found.
      if (&other == &k) continue;
      // Two entries with the same keyword text would let find_keyword, which returns the first
      // match, hide the second within a section. The check forbids a shared text even across the
      // two sections.
      if (other.keyword == k.keyword) return false;
      // Two entries setting the same member would have one default overwrite the other in the
      // Settings constructor. Each comparison requires that entry's pointer to be non-null first,
      // so two entries that both lack, say, a real pointer do not count as a clash.
      if ((k.file != nullptr && other.file == k.file) ||
          (k.real != nullptr && other.real == k.real) ||
          (k.integer != nullptr && other.integer == k.integer)) {
        return false;
      }
    }
  }
  // Reached only when every entry has passed every rule.
  return true;
}
// Evaluated at compile time: any table edit that breaks one of these rules stops the build with
// this message, instead of showing up as a wrong echo or help text.
static_assert(well_formed(), "the keyword table needs one member, echo line and rank per keyword");

}  // namespace

// Returns a view of the static table in its declared order, which the help text and the Markdown
// table follow. write_echo reorders its own list of pointers by echo_line. The entries live for
// the whole program, so the span and any pointer taken from it stay valid.
std::span<const Keyword> keyword_table() {
  return kKeywords;
}

// Scans the table in order for an exact, case-sensitive match of the keyword text, limited to the
// section the caller is reading. A numeric keyword met above %PARSTART, or a file keyword below
// it, yields nullptr just as an unknown line does. Keywords are unique by well_formed, so at most
// one entry can match.
const Keyword* find_keyword(std::string_view text, bool file_section) {
  for (const Keyword& k : kKeywords) {
    if (k.is_file() == file_section && text == k.keyword) return &k;
  }
  // nullptr tells the caller that the text names no keyword of this section.
  return nullptr;
}

// Every keyword's member gets its default from the table entry, through the one pointer the entry
// sets. For example, threads starts as kThreadsNotGiven, which set_run_threads reads as $THREADS
// absent, and datatype starts at 1. Members that no entry names are not touched here.
Settings::Settings() {
  // Defaults are written in table order. Because well_formed lets no two entries share a member,
  // the order cannot change the result.
  for (const Keyword& k : kKeywords) {
    // File keywords take file_default, so mkfile becomes "marker.dat". An entry that gives none
    // assigns the Keyword field's own default.
    if (k.file != nullptr) this->*(k.file) = k.file_default;
    // Real keywords take real_default: tau and omega get 1.0, max_gcorr 0.95, and minmaf
    // kSingle0001, which the help shows as 0.0010000000474974513. Entries that give none, such as
    // $PROP_A_to_G, get the field's own default.
    if (k.real != nullptr) this->*(k.real) = k.real_default;
    // Integer keywords take integer_default: misscodei gets 9 and freqmethod 1. Entries such as
    // $NSKIP give none and take the field's own default.
    if (k.integer != nullptr) this->*(k.integer) = k.integer_default;
  }
}

}  // namespace gm
