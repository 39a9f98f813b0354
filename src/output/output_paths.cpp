#include "output/output_paths.hpp"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/output_kinds.hpp"
#include "support/error.hpp"
#include "support/file_identity.hpp"

namespace gm {

namespace {

// One file of the run with the keyword that names it.
struct NamedFile {
  std::string who;   // "\"$GCTAFILE\"", "the parameter file", ...
  std::string name;  // as the parameter file gives it (for $GCTAFILE and $ASREMLFILE, a prefix)
  std::string file;  // the file itself
  FileIdentity id;
  bool joined = false;  // a file gmatrix-merge-parts writes from the files of the parts
};

NamedFile named(std::string who, const std::string& name, const std::string& file) {
  return {std::move(who), name, file, identify_file(file)};
}

NamedFile named(std::string who, const std::string& name) {
  return named(std::move(who), name, name);
}

std::string quoted(const char* keyword) {
  return std::string("\"") + keyword + "\"";
}

// "\"$GCTAFILE\" x (its file x.grm.id)".
std::string text_of(const NamedFile& f) {
  std::string t = f.who + " " + f.name;
  if (f.joined) {
    t += " (its file " + f.file + ", joined from the parts by gmatrix-merge-parts)";
  } else if (f.file != f.name) {
    t += " (its file " + f.file + ")";
  }
  return t;
}

// The inputs this run reads, the parameter file first.
std::vector<NamedFile> inputs_of(const Settings& s, const RunPlan& plan) {
  std::vector<NamedFile> in;
  if (!s.parfile.empty()) in.push_back(named("the parameter file", s.parfile));
  in.push_back(named(quoted("$MARKERFILE"), s.mkfile));
  const GenotypeInput& g = plan.input;
  if (g.format == GenotypeFormat::PlinkBed) {
    in.push_back(
        named(s.was_given("$BIMFILE") ? quoted("$BIMFILE") : "the .bim of \"$MARKERFILE\"", g.bim));
    in.push_back(
        named(s.was_given("$FAMFILE") ? quoted("$FAMFILE") : "the .fam of \"$MARKERFILE\"", g.fam));
  }
  if (g.ids) in.push_back(named(quoted("$IDFILE"), s.idfile));
  if (g.map) in.push_back(named(quoted("$MAPFILE"), s.mapfile));
  if (plan.read_pedigree) {
    in.push_back(named(
        s.pdgfile == plan.pedigree_file ? quoted("$PEDIGREEFILE") : "the .fam of \"$MARKERFILE\"",
        plan.pedigree_file));
  }
  if (plan.markers.source == FreqSource::BasePopulation) {
    in.push_back(named(quoted("$IDBASEFILE"), s.idbasefile));
  }
  if (plan.markers.source == FreqSource::UserFile) {
    in.push_back(named(quoted("$MAPBASEFILE"), s.mapbasefile));
  }
  return in;
}

// The keyword of a request and the name it gives (the prefix for the binary and positional files).
struct OutputName {
  const char* keyword;
  const std::string& name;
};

OutputName name_of(const OutputRequest& r, const Settings& s) {
  if (r.layout == FileLayout::Binary) return {"$GCTAFILE", s.gctafile};
  if (r.layout == FileLayout::Positional) return {"$ASREMLFILE", s.asremlfile};
  const bool square = r.layout == FileLayout::IdRows;
  if (square && r.matrix == MatrixKind::G) return {"$G_NXNFILE", s.g_nxnfile};
  if (square && r.matrix == MatrixKind::GInverse) return {"$IG_NXNFILE", s.ig_nxnfile};
  const OutputKindFacts& f = facts_of(r.matrix);
  return {f.keyword, s.*(f.file)};
}

// Every file the run writes, in the order of the plan. The positional inverse is planned with the
// positional G but written only when the inverse is made. joined: in place of a part's files, the
// files gmatrix-merge-parts joins from them, under the names without the part suffix (none for a
// run that is no part).
std::vector<NamedFile> outputs_of(const Settings& s, const RunPlan& plan, const OutputPlan& outputs,
                                  bool joined) {
  std::vector<NamedFile> out;
  for (OutputRequest r : outputs.requests()) {
    if (r.matrix == MatrixKind::GInverse && r.layout == FileLayout::Positional && !plan.invert) {
      continue;
    }
    if (joined && r.suffix.empty()) continue;
    const OutputName k = name_of(r, s);
    if (joined) {
      r.suffix.clear();
      for (const std::string& f : files_of(r)) {
        out.push_back(named(quoted(k.keyword), k.name, f));
        out.back().joined = true;
      }
      continue;
    }
    for (const std::string& f : files_of(r)) {
      out.push_back(named(quoted(k.keyword), k.name, f));
      // A part writes the sidecar of each of its files too.
      if (!r.suffix.empty()) out.push_back(named(quoted(k.keyword), k.name, part_sum_name(f)));
    }
  }
  return out;
}

[[noreturn]] void reject(const Settings& s, const std::string& what) {
  throw Error(ErrorKind::Settings, s.settings_source() + ": " + what);
}

}  // namespace

void check_output_paths(const Settings& s, const RunPlan& plan, const OutputPlan& outputs) {
  const std::vector<NamedFile> in = inputs_of(s, plan);
  const std::vector<NamedFile> out = outputs_of(s, plan, outputs, false);
  // A part's files are joined later into files of the whole run's names; the merge must not
  // overwrite an input either, so a part refuses those names as the whole run does.
  std::vector<NamedFile> replaced = out;
  for (NamedFile& j : outputs_of(s, plan, outputs, true)) replaced.push_back(std::move(j));
  for (const NamedFile& o : out) {
    if (o.file.empty()) {
      // The loader ends an unquoted name at its first slash, so "/dev/null" arrives empty.
      reject(s, o.who +
                    " names no file (the name is empty); a name with a slash must be quoted: "
                    "'out/g.txt'");
    }
  }
  for (const NamedFile& o : replaced) {
    for (const NamedFile& i : in) {
      if (same_file(o.id, i.id)) {
        reject(s, text_of(o) + " and " + text_of(i) +
                      " are the same file: the output would overwrite the input; give the output "
                      "another name");
      }
    }
  }
  for (std::size_t b = 1; b < out.size(); ++b) {
    for (std::size_t a = 0; a < b; ++a) {
      if (same_file(out[a].id, out[b].id)) {
        reject(s, text_of(out[a]) + " and " + text_of(out[b]) +
                      " are the same file: one output would overwrite the other; give each output "
                      "a name of its own");
      }
    }
  }
  for (const NamedFile& o : out) {
    if (const std::optional<WriteFault> fault = write_fault(o.id)) {
      reject(s, text_of(o) + " cannot be written: " + fault->place + ": " +
                    std::strerror(fault->err) + "; name a file in a directory that can be written");
    }
  }
}

}  // namespace gm
