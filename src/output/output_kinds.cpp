/*
 * Keeps one row of facts per output kind and looks rows up by kind. The table lists each
 * MatrixKind once, so facts_of has at most one match; it scans linearly and throws
 * std::logic_error for a kind with no row. The keyword and member pointer tell the path checks
 * which setting names the file. The what and settings texts feed the error about non-finite
 * values, and null marks a table or text output, or one made by the pedigree alone.
 */
#include "output/output_kinds.hpp"

#include <array>
#include <stdexcept>

namespace gm {

namespace {

// The settings named for G, its inverse and the log-determinant: changing any of them changes the
// values, so the non-finite error lists them all.
constexpr const char* kG =
    "\"$SCALEMETHOD\", \"$AGSCALE\", \"$PROP_A_to_G\", \"$DIAG_ADD\", \"$G_ADD\" and "
    "\"$DIAG_ONE\"";
// The single-step matrices share these two settings, which scale the G-inverse and A22-inverse
// blocks.
constexpr const char* kSingleStep = "\"$TAU\" and \"$OMEGA\"";

// clang-format off
const std::array kKinds = {
    OutputKindFacts{MatrixKind::G, "$GMATRIXFILE", &Settings::gmatrixfile, "G", kG, InParts::None},
    OutputKindFacts{MatrixKind::GInverse, "$IGMATRIXFILE", &Settings::igmatrixfile,
                    "the inverse of G", kG, InParts::None},
    OutputKindFacts{MatrixKind::M, "$M_FILE", &Settings::m_file, "M",
                    "\"$FREQMETHOD\", \"$SCALEMETHOD\" and \"$MINMAF\"", InParts::None},
    OutputKindFacts{MatrixKind::A, "$AMATRIXFILE", &Settings::amatrixfile, "A", nullptr,
                    InParts::None},
    OutputKindFacts{MatrixKind::A11, "$AMATRIXFILE11", &Settings::amatrixfile11, "A11", nullptr,
                    InParts::None},
    OutputKindFacts{MatrixKind::A22Inverse, "$A22IFILE", &Settings::a22ifile,
                    "the inverse of A22", nullptr, InParts::None},
    OutputKindFacts{MatrixKind::GiMinusA22i, "$GIMA22IFILE", &Settings::gima22ifile,
                    "the single-step matrix tau G-inverse - omega A22-inverse", kSingleStep,
                    InParts::None},
    OutputKindFacts{MatrixKind::LogDet, "$LOGDETFILE", &Settings::logdetfile,
                    "the log-determinant of G", kG, InParts::None},
    OutputKindFacts{MatrixKind::QcMarkers, "$QCMARKERFILE", &Settings::qcmarkerfile, nullptr,
                    nullptr, InParts::Whole},
    OutputKindFacts{MatrixKind::QcAnimals, "$QCANIMALFILE", &Settings::qcanimalfile, nullptr,
                    nullptr, InParts::Whole},
    OutputKindFacts{MatrixKind::QcReport, "$QCREPORTFILE", &Settings::qcreportfile, nullptr,
                    nullptr, InParts::None},
    OutputKindFacts{MatrixKind::PedigreeMap, "$PEDIGREEMAPFILE", &Settings::pedigreemapfile,
                    nullptr, nullptr, InParts::Whole},
    OutputKindFacts{MatrixKind::NotInPedigree, "$NOTINPEDIGREEFILE",
                    &Settings::notinpedigreefile, nullptr, nullptr, InParts::Whole},
    OutputKindFacts{MatrixKind::AlleleFreqs, "$FREQFILE", &Settings::freqfile, nullptr, nullptr,
                    InParts::Whole},
    // A-inverse needs the pedigree only.
    OutputKindFacts{MatrixKind::AInverse, "$AINVERSEFILE", &Settings::ainversefile,
                    "the inverse of A", nullptr, InParts::Whole},
    OutputKindFacts{MatrixKind::HInverse, "$HINVERSEFILE", &Settings::hinversefile,
                    "the single-step H-inverse (its block tau G-inverse - omega A22-inverse)",
                    kSingleStep, InParts::None},
};
// clang-format on

}  // namespace

const OutputKindFacts& facts_of(MatrixKind kind) {
  // This is a linear scan over a small fixed table; any order of rows gives the same result, since
  // no kind repeats.
  for (const OutputKindFacts& f : kKinds) {
    if (f.kind == kind) return f;
  }
  // Reached only for a kind with no row in the table, and reported as std::logic_error rather than
  // as an Error of the run.
  throw std::logic_error("an output of no known kind");
}

}  // namespace gm
