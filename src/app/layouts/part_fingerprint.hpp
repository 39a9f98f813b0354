#pragma once
// The fingerprint of a part of a split run: what decides the values of its files. Parts of one G
// must come from the same build of the program, the same settings, the same part count and the
// same input files; parts whose fingerprints differ are of different runs, and
// scripts/merge-parts.sh does not join them. Each part file gets a sidecar, "<part file>.sum", that
// holds the part file's own content hash (to find a part file changed after its run) and the
// fingerprint with the text it is the hash of (to show what differs).

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "output/output_plan.hpp"
#include "support/content_hash.hpp"

namespace gm {

struct PartFingerprint {
  // Lines: the build's identity ("gmatrix <version> commit <commit>", app/build_identity.hpp),
  // "parts <k>", the echo of the settings as the log shows it, then "input <bytes> <content hash>
  // <name>" for each input file read, in the order read.
  std::string text;
  std::string hash;  // the content hash of text
};

// The part index is left out: every part of one run has the same fingerprint.
PartFingerprint part_fingerprint(const Settings& s, std::int64_t count,
                                 const std::vector<FileDigest>& inputs);

// Writes the sidecar of part file f of part index of count:
//   part <index> of <count>: <part file>
//   xxh128 <content hash of the part file>
//   records <records>
//   fingerprint <hash>
//   <the fingerprint's text>
void write_part_sum(const WrittenPart& f, std::int64_t index, std::int64_t count,
                    const PartFingerprint& fingerprint);

}  // namespace gm
