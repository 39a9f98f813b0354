/*
 * Lists the keywords of the parameter file with the Settings member each one sets: file keywords
 * point at a string member that takes a file name, and numeric keywords point at a real or an
 * integer member along with the rule that turns the read double into it. The separator text and
 * the limits on entries and line width are declared alongside. Because each entry holds a pointer
 * to member, a reader that matches a keyword can store into any Settings object through it.
 */
#pragma once
// The keywords of the parameter file and the settings they set.

#include <string_view>

#include "config/settings.hpp"

namespace gm {

// Text of the line that separates the file-keyword section from the numeric section.
inline constexpr std::string_view kSeparator = "%PARSTART";
// Caps on the entries of each section; 30 is above the 20 file keywords listed below and 60 is
// above the 29 numeric ones.
inline constexpr std::size_t kMaxFileEntries = 30;
inline constexpr std::size_t kMaxNumericEntries = 60;
inline constexpr std::size_t kKeywordLineWidth = 50;

// Pairs a keyword, written with its leading "$", with the Settings string member that takes its
// file name.
struct FileKeyword {
  std::string_view keyword;
  std::string Settings::*name;
};

inline constexpr FileKeyword kFileKeywords[] = {
    {"$MAPFILE", &Settings::mapfile},         {"$MARKERFILE", &Settings::mkfile},
    {"$GMATRIXFILE", &Settings::gmatrixfile}, {"$IGMATRIXFILE", &Settings::igmatrixfile},
    {"$AMATRIXFILE", &Settings::amatrixfile}, {"$PEDIGREEFILE", &Settings::pdgfile},
    {"$IDBASEFILE", &Settings::idbasefile},   {"$AMATRIXFILE11", &Settings::amatrixfile11},
    {"$MAPBASEFILE", &Settings::mapbasefile}, {"$IDFILE", &Settings::idfile},
    {"$G_NXNFILE", &Settings::g_nxnfile},     {"$IG_NXNFILE", &Settings::ig_nxnfile},
    {"$M_FILE", &Settings::m_file},
    // Files for other programs and the single-step matrices.
    {"$GCTAFILE", &Settings::gctafile},       {"$ASREMLFILE", &Settings::asremlfile},
    {"$A22IFILE", &Settings::a22ifile},       {"$GIMA22IFILE", &Settings::gima22ifile},
    {"$LOGDETFILE", &Settings::logdetfile},
    {"$BIMFILE", &Settings::bimfile},         {"$FAMFILE", &Settings::famfile},
};

// How a value line becomes a setting.
enum class Conversion {
  AsRead,          // the double itself
  // For example, 0.95 becomes 1.05 and then 1, where plain truncation would give 0.
  PlusTenthTrunc,  // single-precision 0.1 added, then truncated toward zero
  // Truncation goes toward zero, so -1.7 becomes -1 and 2.9 becomes 2.
  Trunc,           // truncated toward zero
};

// In every entry below, AsRead goes with real and each other conversion goes with integer; the
// unused pointer stays null.
struct NumericKeyword {
  std::string_view keyword;
  Conversion conversion;
  double Settings::*real = nullptr;
  std::int32_t Settings::*integer = nullptr;
};

inline constexpr NumericKeyword kNumericKeywords[] = {
    {"$MINMAF", Conversion::AsRead, &Settings::minmaf},
    {"$FREQMETHOD", Conversion::PlusTenthTrunc, nullptr, &Settings::freqmethod},
    {"$SCALEMETHOD", Conversion::PlusTenthTrunc, nullptr, &Settings::scalemethod},
    {"$DIAG_ADD", Conversion::AsRead, &Settings::diag_add},
    {"$G_ADD", Conversion::AsRead, &Settings::g_add},
    {"$DIAG_ONE", Conversion::AsRead, &Settings::diag_one},
    {"$PROP_A_to_G", Conversion::AsRead, &Settings::p_amatrix},
    {"$CAL_DET", Conversion::PlusTenthTrunc, nullptr, &Settings::detneed},
    {"$OUT_GMATRIX", Conversion::PlusTenthTrunc, nullptr, &Settings::out_g},
    {"$OUT_IGMATRIX", Conversion::PlusTenthTrunc, nullptr, &Settings::out_ig},
    {"$OUT_AMATRIX", Conversion::PlusTenthTrunc, nullptr, &Settings::out_a},
    {"$OUT_AMATRIX11", Conversion::PlusTenthTrunc, nullptr, &Settings::out_a11},
    {"$AGSCALE", Conversion::PlusTenthTrunc, nullptr, &Settings::agscale},
    {"$DATATYPE", Conversion::Trunc, nullptr, &Settings::datatype},
    {"$DELIMITER", Conversion::Trunc, nullptr, &Settings::delimiter},
    {"$NSKIP", Conversion::Trunc, nullptr, &Settings::nskip},
    {"$A1A1CODE", Conversion::Trunc, nullptr, &Settings::a1a1code},
    {"$MISSGENOTYPE", Conversion::Trunc, nullptr, &Settings::misscodei},
    {"$OUTPRECISION", Conversion::PlusTenthTrunc, nullptr, &Settings::outprecision},
    {"$ADJSCALEMISS", Conversion::PlusTenthTrunc, nullptr, &Settings::adjscalemiss},
    {"$OUT_G_NXN", Conversion::PlusTenthTrunc, nullptr, &Settings::out_gm},
    {"$OUT_IG_NXN", Conversion::PlusTenthTrunc, nullptr, &Settings::out_igm},
    {"$OUT_M", Conversion::PlusTenthTrunc, nullptr, &Settings::out_m},
    {"$OUT_A22I", Conversion::PlusTenthTrunc, nullptr, &Settings::out_a22i},
    {"$OUT_GIMA22I", Conversion::PlusTenthTrunc, nullptr, &Settings::out_gima22i},
    {"$TAU", Conversion::AsRead, &Settings::tau},
    {"$OMEGA", Conversion::AsRead, &Settings::omega},
    {"$A_TRIANGULAR", Conversion::PlusTenthTrunc, nullptr, &Settings::a_triangular},
    {"$THREADS", Conversion::Trunc, nullptr, &Settings::threads},
};

}  // namespace gm
