/*
 * Produces the whole gmatrix manual page as one roff string: a title line carrying the
 * compile-time version, fixed sections of prose, the usage lines of the command line, one tagged
 * paragraph per entry of the keyword table, then examples and the list of doc pages. All free text
 * passes through roff() so that dashes, backslashes and leading periods or apostrophes print
 * literally.
 */
#include "app/man_page.hpp"

#include <string_view>

#include "app/command_line.hpp"
#include "config/keyword_table.hpp"

#ifndef GM_VERSION
// The fallback shows in the title line when the build defines no version; GM_VERSION must be a
// string literal so that it can join the adjacent literals there.
#define GM_VERSION "unknown"
#endif

namespace gm {

namespace {

// Text as roff input: a backslash and a minus escaped (a plain "-" may print as a hyphen, which
// a shell does not take for an option's dash), and a line that would start with a control
// character guarded.
std::string roff(std::string_view text) {
  std::string out;
  // Starting true guards the first character of the text as well.
  bool line_start = true;
  for (const char c : text) {
    // A leading period or apostrophe would be read as a request; the zero-width \& put before it
    // makes a line such as ".x" print as text.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    // Only the character after a newline counts as a line start.
    line_start = c == '\n';
  }
  return out;
}

// A sentence, then the commands it describes set as typed.
std::string example(std::string_view what, std::string_view commands) {
  // The commands are set unfilled and indented by 4; they must end in a newline, since .RE is
  // appended straight after them.
  return ".PP\n" + roff(what) + "\n.PP\n.nf\n.RS 4\n" + roff(commands) + ".RE\n.fi\n";
}

// The pages of docs/ (the install test checks this list against the folder installed).
constexpr const char* kDocPages[] = {"keywords.md",    "formats.md",     "plink.md",
                                     "single-step.md", "qc.md",          "threads-and-limits.md",
                                     "cluster.md",     "performance.md", "design.md"};

}  // namespace

std::string man_page() {
  // The date field is left empty; the source and the manual name fill the last two fields.
  std::string t = ".TH GMATRIX 1 \"\" \"gmatrix " GM_VERSION "\" \"User Commands\"\n";
  t += ".SH NAME\n";
  t += roff(
           "gmatrix, gmatrix-mpi, gmatrix-merge-parts - genomic and pedigree relationship "
           "matrices, their inverses and log-determinants, for genomic prediction in animal "
           "breeding") +
       "\n";
  // .nf keeps each usage line on its own line instead of filling them together.
  t += ".SH SYNOPSIS\n.nf\n";
  t += roff(usage_text(kGmatrix)) + "\n" + roff(usage_text(kGmatrixMpi)) + "\n";
  // .fi ends the no-fill mode begun for the three synopsis lines.
  t += roff("usage: gmatrix-merge-parts K LOG_PATTERN\n") + ".fi\n";
  t += ".SH DESCRIPTION\n";
  t += roff(
           "gmatrix reads the genotypes of a set of animals (text, or PLINK .bed/.bim/.fam) and, "
           "with a pedigree, the pedigree relationship matrix A, and writes G, its inverse, A, "
           "A11 and the files of other programs as the parameter file PARFILE asks. The console "
           "log goes to standard output, warnings and errors also to standard error.") +
       "\n.PP\n";
  t += roff(
           "gmatrix-merge-parts K LOG_PATTERN joins the part files of a run split with "
           "gmatrix --part i/k into the files of the whole run, after checking each part "
           "against its log (LOG_PATTERN, with %i for the part number, e.g. "
           "'logs/part-%i.log') and its sidecar files.") +
       "\n";
  t += ".SH PARAMETER FILE\n";
  t += roff(
           "The file holds file keywords, each followed by a file name on the next line, then a "
           "line %PARSTART, then numeric keywords, each followed by its value on the next line. "
           "File names are relative to the working directory. A keyword given twice takes its "
           "last value; lines that match no keyword are passed over (with a warning when they "
           "start with $). The value \"default\" of a numeric keyword (and --set "
           "KEYWORD=default of any keyword) gives the keyword its default.") +
       "\n";
  t += ".SH KEYWORDS\n";
  for (const Keyword& k : keyword_table()) {
    t += ".TP\n.B " + roff(k.keyword) + "\n";
    // Each keyword becomes a tagged paragraph: its default and accepted values, a line break, then
    // its meaning.
    t += roff("Default: " + std::string(k.shown_default) +
              "; accepted: " + std::string(k.accepted) + ".") +
         "\n.br\n" + roff(k.meaning) + "\n";
  }
  t += ".SH EXIT STATUS\n";
  t += roff(
           "0 the run finished; 1 it stopped on an error (the message is on the log and standard "
           "error); 2 the command line was wrong.") +
       "\n";
  t += ".SH EXAMPLES\n";
  t += example("Run the job of a parameter file; with --strict any warning stops it:",
               "gmatrix --strict par.dat\n");
  t += example(
      "A sweep over the weight of A11, one G file and log per value, from one parameter file:",
      "for w in 0.05 0.1 0.2; do\n"
      "  gmatrix --strict --set PROP_A_to_G=$w --set GMATRIXFILE=g_$w.txt par.dat > log_$w.txt\n"
      "done\n");
  t += example(
      "G in 4 parts, each a job of its own (a cluster's job array), then joined after the parts "
      "are checked against their logs:",
      "mkdir -p logs\n"
      "for i in 1 2 3 4; do gmatrix --strict --part $i/4 par.dat > logs/part-$i.log; done\n"
      "gmatrix-merge-parts 4 'logs/part-%i.log'\n");
  t +=
      example("The same job on 16 processes of an MPI job:", "mpirun -np 16 gmatrix-mpi par.dat\n");
  t += ".SH SEE ALSO\n";
  t += roff(
           "The documents installed with the programs, in share/doc/gmatrix under the "
           "installation prefix (/usr/local, or the --prefix of cmake --install): README.md, the "
           "place to start, whose last section says what each page holds; CHANGELOG.md; and in "
           "docs/:") +
       "\n.PP\n.nf\n";
  // Each page name sits on its own line inside the .nf block that is closed just below.
  for (const char* page : kDocPages) t += roff(std::string("docs/") + page) + "\n";
  t += ".fi\n.PP\n";
  t += roff(
           "gmatrix-simulate --help: the data simulator, for trying the programs on data of any "
           "size.") +
       "\n";
  return t;
}

}  // namespace gm
