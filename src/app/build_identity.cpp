/*
 * Names this build. The version text joins the release version with a short commit. The identity
 * adds the full commit and, when the tree was dirty or had no commit, a hash of the program's own
 * file, read in 1 MiB blocks.
 */
#include "app/build_identity.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/program_file.hpp"
#include "support/content_hash.hpp"
#include "support/error.hpp"
#include "support/input_file.hpp"

#ifndef GM_VERSION
#define GM_VERSION "unknown"
#endif

namespace gm {

namespace {

std::string hash_of_program_file() {
  const std::string path = program_file();
  if (path.empty()) {
    throw Error(ErrorKind::Io, "cannot tell the program's own file to identify the build");
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(open_input(path, InputAccess::Stream),
                                                           &std::fclose);
  ContentHash hash;
  std::vector<char> block(1 << 20);
  std::size_t got = 0;
  // fread returns 0 both at the end of the file and on an error, so ferror after the loop tells a
  // failed read from the end.
  while ((got = std::fread(block.data(), 1, block.size(), in.get())) > 0) {
    hash.update(block.data(), got);
  }
  if (std::ferror(in.get())) {
    throw Error(ErrorKind::Io, "cannot read file " + path + " (the program's own file, read to " +
                                   "identify the build): " + std::strerror(errno));
  }
  return hash.hex();
}

}  // namespace

std::string version_text() {
  const std::string commit = kBuildCommit;
  std::string v = GM_VERSION;
  if (commit.empty()) return v;
  // With a commit of 40 hex digits and "-dirty", only the first 12 digits follow "+g", and the
  // suffix is added back once after them.
  v += "+g" + commit.substr(0, 12);
  if (commit.ends_with("-dirty")) v += "-dirty";
  return v;
}

std::string build_identity() {
  const std::string commit = kBuildCommit;
  std::string id = "gmatrix " GM_VERSION;
  if (!commit.empty()) id += " commit " + commit;
  if (commit.empty() || commit.ends_with("-dirty")) id += " binary " + hash_of_program_file();
  return id;
}

}  // namespace gm
