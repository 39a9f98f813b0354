#pragma once
// The identity of this build of gmatrix, the first line of a part's fingerprint: parts of one G
// must come from one build, as commits of one version may change the last digits of G.

#include <string>

namespace gm {

// The commit the source tree was at when built ("<40 hex digits>", with "-dirty" when the tree held
// changes not committed), empty when it was no git checkout. Written at build time by
// cmake/build_commit.cmake into a source file of its own, so that a new commit recompiles that
// file alone.
extern const char* const kBuildCommit;

// The version as --version shows it: the version of the release ("1.2.0"), followed where the
// build knows its commit by "+g" and the commit's first 12 digits (and "-dirty"), as "git describe"
// names a build between releases: "1.2.0+g3e1f2ab4c5d6".
std::string version_text();

// "gmatrix <version> commit <commit>" from a checkout without changes; otherwise (changes not
// committed, no checkout) followed by " binary <content hash of the program file>", since the
// commit alone does not tell such builds apart. Reads the program file then: an Io error when it
// cannot be read.
std::string build_identity();

}  // namespace gm
