/*
 * Turns the command line into Options and checks them. parse_options walks the arguments, looks
 * each name up in a table of option definitions and lets that entry's handler convert and store
 * the value, so a later occurrence of an option overwrites an earlier one, except --set, which
 * collects KEYWORD=VALUE pairs. finish_options must run afterwards: it rejects values out of
 * range, fills the defaults that depend on other options (animals per generation, founders) and
 * then checks the combinations that only make sense once those are known. pedigree_size serves
 * both the checks and the callers; usage_text supplies the help output.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>

namespace gm::sim {

namespace {

// Numeric keywords of the parameter file that --set may give.
constexpr std::string_view kNumericKeywords[] = {
    "MINMAF",       "FREQMETHOD",   "SCALEMETHOD", "DIAG_ADD",     "G_ADD",       "DIAG_ONE",
    "PROP_A_to_G",  "CAL_DET",      "OUT_GMATRIX", "OUT_IGMATRIX", "OUT_AMATRIX", "OUT_AMATRIX11",
    "AGSCALE",      "DATATYPE",     "DELIMITER",   "NSKIP",        "A1A1CODE",    "MISSGENOTYPE",
    "OUTPRECISION", "ADJSCALEMISS", "OUT_G_NXN",   "OUT_IG_NXN",   "OUT_M"};

// Keywords that describe the marker file; the simulator writes them from its own layout options.
constexpr std::string_view kLayoutKeywords[] = {"DATATYPE", "DELIMITER", "NSKIP", "A1A1CODE",
                                                "MISSGENOTYPE"};

// Common start of every option error message, e.g. "option --markers".
std::string where(std::string_view name) {
  return "option --" + std::string(name);
}

// Accepts only text that from_chars consumes completely as a base-10 integer: "12x", an empty
// value and numbers beyond the 64-bit range all throw, and so does a leading blank or '+', which
// from_chars does not take.
std::int64_t to_int(std::string_view name, std::string_view text) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size())
    throw SimError(where(name) + ": '" + std::string(text) + "' is not a whole number");
  return v;
}

// Same whole-text rule for decimal and exponent forms; from_chars also reads "inf" and "nan", so
// callers that need a range must test for them themselves.
double to_real(std::string_view name, std::string_view text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size())
    throw SimError(where(name) + ": '" + std::string(text) + "' is not a number");
  return v;
}

// Written as a negated range test so that NaN, for which both comparisons are false, is refused
// along with values below 0 or above 1; 0 and 1 themselves pass.
double to_rate(std::string_view name, std::string_view text) {
  const double v = to_real(name, text);
  if (!(v >= 0.0 && v <= 1.0))
    throw SimError(where(name) + ": " + std::string(text) + " is not a share between 0 and 1");
  return v;
}

// Codes must fit a signed byte: "200" passes to_int but throws here.
int to_small_int(std::string_view name, std::string_view text) {
  const std::int64_t v = to_int(name, text);
  if (v < -128 || v > 127)
    throw SimError(where(name) + ": " + std::string(text) + " is outside -128..127");
  return static_cast<int>(v);
}

// Handles one --set argument. The key ends at the first '=', so "MINMAF=0.05" gives key MINMAF and
// value 0.05, and a leading '$' is dropped, so "$MINMAF=0.05" means the same. The key must be a
// listed numeric keyword and not one of the layout keywords; the value is kept as the text given,
// once it has been checked to read as a number.
void add_setting(Options& opt, std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos)
    throw SimError("option --set: '" + std::string(text) + "' is not KEYWORD=VALUE");
  std::string_view key = text.substr(0, eq);
  const std::string_view value = text.substr(eq + 1);
  if (!key.empty() && key.front() == '$') key.remove_prefix(1);
  if (std::find(std::begin(kNumericKeywords), std::end(kNumericKeywords), key) ==
      std::end(kNumericKeywords))
    throw SimError("option --set: '" + std::string(key) + "' is not a numeric keyword");
  if (std::find(std::begin(kLayoutKeywords), std::end(kLayoutKeywords), key) !=
      std::end(kLayoutKeywords))
    throw SimError("option --set: $" + std::string(key) +
                   " follows from the layout options (--datatype, --layout, --nskip, "
                   "--a1a1code, --misscode)");
  // Only validates: the number is discarded, and a failure is reported as "option --set: ...".
  to_real("set", value);
  // A repeated key replaces the stored text in place, so each keyword is stored once and keeps the
  // position of its first --set.
  for (auto& [k, v] : opt.settings) {
    if (k == key) {  // the later value wins, as in the parameter file itself
      v = std::string(value);
      return;
    }
  }
  opt.settings.emplace_back(std::string(key), std::string(value));
}

using Handler = std::function<void(Options&, std::string_view)>;

// One command-line option: its name without the dashes, whether it needs a value, and the handler
// that converts the value and stores it in Options; flags ignore the empty value they are passed.
struct OptionDef {
  std::string_view name;
  bool takes_value;
  Handler apply;
};

// Built once, on the first call, as a function-local static. Lookup is a linear search by exact
// name, so names are case-sensitive and cannot be abbreviated.
const std::vector<OptionDef>& option_table() {
  static const std::vector<OptionDef> table = {
      {"animals", true, [](Options& o, std::string_view v) { o.animals = to_int("animals", v); }},
      {"markers", true, [](Options& o, std::string_view v) { o.markers = to_int("markers", v); }},
      {"generations", true,
       [](Options& o, std::string_view v) { o.generations = to_int("generations", v); }},
      {"founders", true,
       [](Options& o, std::string_view v) { o.founders = to_int("founders", v); }},
      {"per-generation", true,
       [](Options& o, std::string_view v) { o.per_generation = to_int("per-generation", v); }},
      {"unknown-parent", true,
       [](Options& o, std::string_view v) { o.unknown_parent = to_rate("unknown-parent", v); }},
      {"overlap", true, [](Options& o, std::string_view v) { o.overlap = to_rate("overlap", v); }},
      {"sire-share", true,
       [](Options& o, std::string_view v) { o.sire_share = to_rate("sire-share", v); }},
      {"select", true,
       [](Options& o, std::string_view v) {
         // Keywords are matched exactly; anything else, including upper case, is an error.
         if (v == "last")
           o.select = Selection::last;
         else if (v == "random")
           o.select = Selection::random;
         else
           throw SimError("option --select: '" + std::string(v) + "' is not last or random");
       }},
      {"first-id", true,
       [](Options& o, std::string_view v) { o.first_id = to_int("first-id", v); }},
      {"freq-dist", true,
       [](Options& o, std::string_view v) {
         if (v == "u")
           o.freq_dist = FreqDist::u_shaped;
         else if (v == "uniform")
           o.freq_dist = FreqDist::uniform;
         else
           throw SimError("option --freq-dist: '" + std::string(v) + "' is not u or uniform");
       }},
      {"monomorphic", true,
       [](Options& o, std::string_view v) { o.monomorphic = to_rate("monomorphic", v); }},
      {"rare", true, [](Options& o, std::string_view v) { o.rare = to_rate("rare", v); }},
      {"missing", true, [](Options& o, std::string_view v) { o.missing = to_rate("missing", v); }},
      {"dosage", true, [](Options& o, std::string_view v) { o.dosage = to_rate("dosage", v); }},
      {"datatype", true,
       [](Options& o, std::string_view v) {
         // Values outside 1..3 are refused as they are read, so the checks in finish_options only
         // have to tell types 1, 2 and 3 apart.
         const std::int64_t t = to_int("datatype", v);
         if (t < 1 || t > 3)
           throw SimError("option --datatype: " + std::string(v) + " is not 1, 2 or 3");
         o.datatype = static_cast<int>(t);
       }},
      {"layout", true,
       [](Options& o, std::string_view v) {
         if (v == "delimited")
           o.fixed = false;
         else if (v == "fixed")
           o.fixed = true;
         else
           throw SimError("option --layout: '" + std::string(v) + "' is not delimited or fixed");
       }},
      {"commas", false, [](Options& o, std::string_view) { o.commas = true; }},
      {"plink", false, [](Options& o, std::string_view) { o.plink = true; }},
      {"nskip", true, [](Options& o, std::string_view v) { o.nskip = to_int("nskip", v); }},
      {"a1a1code", true,
       [](Options& o, std::string_view v) { o.a1a1code = to_small_int("a1a1code", v); }},
      {"misscode", true,
       [](Options& o, std::string_view v) { o.misscode = to_small_int("misscode", v); }},
      {"id-prefix", true, [](Options& o, std::string_view v) { o.id_prefix = std::string(v); }},
      {"id-width", true,
       [](Options& o, std::string_view v) { o.id_width = to_int("id-width", v); }},
      {"unused", true, [](Options& o, std::string_view v) { o.unused = to_rate("unused", v); }},
      {"herd", false, [](Options& o, std::string_view) { o.herd = true; }},
      {"map-exclude", true,
       [](Options& o, std::string_view v) { o.map_exclude = to_rate("map-exclude", v); }},
      {"weights", false, [](Options& o, std::string_view) { o.weights = true; }},
      {"freq-share", true,
       [](Options& o, std::string_view v) { o.freq_share = to_rate("freq-share", v); }},
      {"set", true, [](Options& o, std::string_view v) { add_setting(o, v); }},
      {"seed", true,
       [](Options& o, std::string_view v) {
         // Negative numbers are refused, so the seeds that can be given run from 0 to the largest
         // int64_t, only part of the uint64_t range.
         const std::int64_t s = to_int("seed", v);
         if (s < 0) throw SimError("option --seed: " + std::string(v) + " is negative");
         o.seed = static_cast<std::uint64_t>(s);
       }},
      {"out", true, [](Options& o, std::string_view v) { o.out = std::string(v); }},
      {"help", false, [](Options& o, std::string_view) { o.help = true; }},
  };
  return table;
}

// Lets finish_options state each rule as a single call that throws SimError with the given
// message.
void require(bool ok, const std::string& message) {
  if (!ok) throw SimError(message);
}

}  // namespace

// Reads argv from index 1. Each argument must start with "--" (or be -h); its value follows either
// after '=' in the same argument, as in --markers=500, or as the next argument, as in --markers
// 500. The next argument is taken whatever it looks like, so "--out --seed" names the directory
// "--seed". An empty value such as "--markers=" reaches the handler and fails there.
Options parse_options(int argc, const char* const* argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // The only short form; rewriting it to --help sends it through the table like the long form.
    if (arg == "-h") arg = "--help";
    // substr clamps to the string's length, so a one-character argument is compared as it is and
    // fails this test.
    if (arg.substr(0, 2) != "--") throw SimError("unexpected argument '" + std::string(arg) + "'");
    arg.remove_prefix(2);
    std::string_view name = arg;
    std::string_view value;
    bool has_value = false;
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    const auto& table = option_table();
    const auto def = std::find_if(table.begin(), table.end(),
                                  [&](const OptionDef& d) { return d.name == name; });
    if (def == table.end())
      throw SimError("unknown option --" + std::string(name) + " (see --help)");
    // A value-taking option given as the last argument has nothing to take and throws.
    if (def->takes_value && !has_value) {
      if (i + 1 >= argc) throw SimError(where(name) + " needs a value");
      value = argv[++i];
    } else if (!def->takes_value && has_value) {
      throw SimError(where(name) + " takes no value");
    }
    // Handlers run in command-line order, so for a repeated option the last one wins; --help is
    // only recorded here and acted on by the caller.
    def->apply(opt, value);
  }
  return opt;
}

// Order matters: the single-value checks come first, then per_generation and founders get their
// defaults (the founder default uses per_generation), and only then come the checks that use
// pedigree_size, since both defaults feed into it.
void finish_options(Options& opt) {
  require(opt.animals >= 1, "option --animals: at least 1 animal is needed");
  require(opt.markers >= 1, "option --markers: at least 1 marker is needed");
  require(opt.generations >= 0, "option --generations: must not be negative");
  require(opt.founders >= 0, "option --founders: must not be negative");
  require(opt.per_generation >= 0, "option --per-generation: must not be negative");
  require(opt.nskip >= 0, "option --nskip: must not be negative");
  require(opt.id_width >= 0, "option --id-width: must not be negative");
  // Every new ID is first_id plus a non-negative index, so this keeps all of them at 1 or above.
  require(opt.first_id >= 1, "option --first-id: new IDs must be positive (0 means unknown)");
  // Rejects an empty prefix and any prefix holding a blank, tab, comma, slash, apostrophe or
  // double quote; the prefix begins every marker-file ID.
  require(!opt.id_prefix.empty() && opt.id_prefix.find_first_of(" \t,/'\"") == std::string::npos,
          "option --id-prefix: must be a non-empty text without blanks, commas, slashes or quotes");
  require(opt.id_prefix.size() <= 40, "option --id-prefix: at most 40 characters");
  // Refused for every data type, even type 3, whose lines keep separators under --layout fixed.
  require(!(opt.fixed && opt.commas), "option --commas: the fixed layout has no separators");

  // Ceiling division: 100 animals over 4 generations give 25 per generation and 101 give 26, so
  // the generations together hold at least as many animals as are genotyped. With no generations
  // it stays 0 and the pedigree is the founders alone.
  if (opt.per_generation == 0 && opt.generations > 0)
    opt.per_generation = (opt.animals + opt.generations - 1) / opt.generations;
  // Without generations every animal is a founder; otherwise founders default to one generation's
  // size, but at least 2. Example: 100 animals and 4 generations give 25 founders and a pedigree
  // of 25 + 4 × 25 = 125.
  if (opt.founders == 0)
    opt.founders =
        opt.generations > 0 ? std::max<std::int64_t>(opt.per_generation, 2) : opt.animals;
  require(pedigree_size(opt) >= opt.animals,
          "the pedigree holds " + std::to_string(pedigree_size(opt)) + " animals, fewer than the " +
              std::to_string(opt.animals) +
              " genotyped ones: raise --founders, --generations or --per-generation");
  // The last new ID is first_id + pedigree_size - 1; doing the subtraction on the right keeps the
  // check itself from overflowing while it makes sure every ID fits in int64_t.
  require(opt.first_id <= INT64_MAX - pedigree_size(opt),
          "option --first-id: the new IDs would pass the 64-bit range");

  // Example: with a1a1code 5 the codes are 5, 6, 7 and the recoded values 0, 1, 2, so misscode 6
  // or 1 is refused while 9 passes; with a1a1code 0 the two ranges coincide at 0..2.
  if (opt.datatype != 1) {
    // Genotype values are recoded to copies of allele 2 (0, 1, 2) before the missing code is
    // looked for, so the missing code must differ from the raw codes and from the recoded ones.
    const bool clash = (opt.misscode >= opt.a1a1code && opt.misscode <= opt.a1a1code + 2) ||
                       (opt.misscode >= 0 && opt.misscode <= 2);
    require(!clash, "option --misscode: " + std::to_string(opt.misscode) +
                        " equals a genotype code (a1a1code to a1a1code+2) or a recoded genotype "
                        "(0, 1, 2)");
    // to_small_int already holds a1a1code to -128..127; this keeps the largest code, a1a1code+2,
    // inside the same signed-byte range.
    require(opt.a1a1code <= 125, "option --a1a1code: a1a1code+2 must stay below 128");
  }
  // A .bed holds whole genotypes only, so with type 3 every text value must be whole too, which
  // --dosage 0 gives, for the text and the .bed to carry the same genotypes.
  require(!opt.plink || opt.datatype != 3 || opt.dosage == 0,
          "option --plink: a .bed holds whole genotypes only; give --dosage 0 with --datatype 3");
  // Each fixed-layout code is one character, so the genotype codes and the missing code must be
  // single digits; with a1a1code at most 7 the largest code, a1a1code+2, is 9. Type 1 writes
  // allele codes 1 to 4, and type 3 keeps its separators.
  if (opt.fixed && opt.datatype == 2) {
    require(opt.a1a1code >= 0 && opt.a1a1code + 2 <= 9,
            "option --a1a1code: the fixed layout needs one-digit codes (0..7)");
    require(opt.misscode >= 0 && opt.misscode <= 9,
            "option --misscode: the fixed layout needs a one-digit code (0..9)");
  }
}

// Founders plus all offspring generations, e.g. 25 + 4 × 25 = 125; the defaulted parts hold their
// final values only after finish_options has filled them.
std::int64_t pedigree_size(const Options& opt) {
  return opt.founders + opt.generations * opt.per_generation;
}

// A raw string literal has static storage, so the returned pointer stays valid; the bracketed
// values are the defaults the text announces.
const char* usage_text() {
  return R"(Usage: gmatrix-simulate [options]

Writes a simulated data set for gmatrix into the output directory: par.dat, marker.dat, id.dat,
map.dat, pedigree.dat, idbase.dat (base-population IDs) and mapbase.dat (allele frequencies).
The same options and seed always give the same files.

Population and pedigree
  --animals N          genotyped animals, the lines of the marker file            [100]
  --generations G      offspring generations after the founders                   [4]
  --founders F         founder animals                          [one generation, at least 2]
  --per-generation K   animals per offspring generation            [animals / generations]
  --unknown-parent R   share of parents written as unknown (0)                    [0.05]
  --overlap R          share of parents taken from two generations back           [0.2]
  --sire-share R       share of the males of a generation used as sires           [0.25]
  --select last|random genotyped: the youngest animals, or a random subset        [last]
  --first-id ID        new ID of the first pedigree animal; others follow         [1001]

Markers and genotypes
  --markers L          markers (independent loci)                                 [1000]
  --freq-dist u|uniform founder frequency of allele 2: U-shaped or uniform        [u]
  --monomorphic R      share of markers fixed in the founders                     [0.02]
  --rare R             share of markers with a minor allele below 0.4 %           [0.03]
  --missing R          share of missing genotypes                                 [0.01]
  --dosage R           data type 3: share of values that are not whole numbers    [0.25]

Marker-file layout
  --datatype 1|2|3     1 allele pairs, 2 genotype codes, 3 expected genotypes     [2]
  --layout delimited|fixed  fixed: ID field then one digit per code    [delimited]
                       (data type 3 is always read delimited: its lines keep their
                       separators and only $DELIMITER becomes 0)
  --commas             delimited layout with commas in place of blanks
  --plink              also write the genotypes as PLINK binary files marker.bed/.bim/.fam
                       (SNP-major; the .bim's second allele is the allele counted)
  --nskip K            fields between the ID and the codes (herd, birth year, ...)  [0];
                       in the fixed layout they lie inside the ID field
  --a1a1code C         code of the homozygote of allele 1 (types 2, 3)            [0]
  --misscode M         code of a missing genotype (types 2, 3)                    [9]
  --id-prefix TEXT     marker-file IDs are TEXT plus a zero-padded number         [ANIM]
  --id-width W         fixed layout: width of the ID field            [narrowest possible]

ID, map and allele-frequency files
  --unused R           share of genotyped animals given use code 0 in id.dat      [0]
  --herd               also list the animals without genotypes in id.dat
  --map-exclude R      share of markers with map code 0                           [0.01]
  --weights            give about one marker in five a weight other than 1.0
  --freq-share R       share of markers listed in mapbase.dat                     [0.5]

Parameter file
  --set KEY=VALUE      numeric keyword of par.dat, e.g. --set PROP_A_to_G=0.05 or
                       --set OUT_GMATRIX=0; repeatable. par.dat always holds the layout
                       keywords and, unless overridden, $OUT_GMATRIX 1, $OUT_IGMATRIX 1, $CAL_DET 1.

Run
  --seed S             seed of the random numbers                                 [1]
  --out DIR            output directory, created when missing                     [.]
  --help               this text
)";
}

}  // namespace gm::sim
