/*
 * Gathers the build identity, the part count, the settings echo without the write mode and one
 * line per input digest into one text, then hashes it; write_part_sum stores that fingerprint,
 * with a part file's own hash and record count, in the file's sidecar.
 */
#include "app/layouts/part_fingerprint.hpp"

#include "app/build_identity.hpp"
#include "config/echo.hpp"
#include "support/console.hpp"
#include "support/output_file.hpp"

namespace gm {

namespace {

// The settings without "$DIRECT_WRITE": how the files are written does not decide their values,
// so parts written either way join.
Settings values_only(Settings s) {
  // Both the field and any --set entry naming it are cleared, so neither reaches the echo below.
  s.direct_write = 0;
  std::erase_if(s.set_options,
                [](const std::string& set) { return set.starts_with("$DIRECT_WRITE="); });
  return s;
}

}  // namespace

PartFingerprint part_fingerprint(const Settings& s, std::int64_t count,
                                 const std::vector<FileDigest>& inputs) {
  PartFingerprint f;
  f.text = build_identity() + "\nparts " + std::to_string(count) + "\n";
  Console echo = Console::to_string();
  write_echo(values_only(s), echo);
  f.text += echo.captured();
  for (const FileDigest& in : inputs) {
    f.text += "input " + std::to_string(in.size) + " " + in.hash + " " + in.path + "\n";
  }
  f.hash = content_hash(f.text);
  return f;
}

void write_part_sum(const WrittenPart& f, std::int64_t index, std::int64_t count,
                    const PartFingerprint& fingerprint) {
  OutputFile sum(part_sum_name(f.path));
  std::string& out = sum.buffer();
  out += "part " + std::to_string(index) + " of " + std::to_string(count) + ": " + f.path + "\n";
  out += "xxh128 " + f.hash + "\n";
  out += "records " + std::to_string(f.records) + "\n";
  out += "fingerprint " + fingerprint.hash + "\n";
  // The full text follows its hash so that two differing fingerprints can be compared line by
  // line.
  out += fingerprint.text;
  sum.commit();
}

}  // namespace gm
