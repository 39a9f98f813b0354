// The folders of src/ against their declared order: every include between folders goes down the
// order, and each library links exactly the libraries of the folders whose headers it includes.
// Every library has src/ as its include root, so an include that goes up or sideways compiles
// and links by luck; only this test stops it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The declared order, bottom up: a folder may include its own headers and those of any folder in
// a lower layer, never those of a folder beside it or above it. So pedigree knows nothing of
// markers or G, and nothing but mpi includes app.
const std::vector<std::vector<std::string>> kLayers = {
    {"support"},            // errors, console, files, number formats
    {"linalg", "config"},   // matrices, BLAS, threads; keyword table, loader, run plan
    {"input", "pedigree"},  // IDs, maps, genotypes; pedigree, A and its inverses
    {"markers"},            // allele frequencies, the marker matrix M
    {"genomic", "qc"},      // G and its adjustments; quality control
    {"output", "report"},   // the matrix files; the quality-control report
    {"app"},                // the phases of a run over a layout
    {"mpi"},                // the distributed layout
};

int layer_of(const std::string& folder) {
  for (std::size_t k = 0; k < kLayers.size(); ++k) {
    if (std::ranges::count(kLayers[k], folder) > 0) return static_cast<int>(k);
  }
  return -1;
}

const fs::path kSource = GM_SOURCE_DIR;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> folders_of_src() {
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(kSource / "src")) {
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  }
  std::ranges::sort(folders);
  return folders;
}

// One include of a header of another folder of src/, where it is written.
struct Include {
  std::string file;  // relative to src/
  int line;
  std::string header;  // as written, e.g. "report/qc_report.hpp"
};

// folder -> the folder it includes -> each place it does so. Includes of a folder's own headers
// and of headers outside src/ are left out.
using IncludeGraph = std::map<std::string, std::map<std::string, std::vector<Include>>>;

IncludeGraph include_graph(const std::vector<std::string>& folders) {
  static const std::regex include(R"(^\s*#\s*include\s*["<](([A-Za-z0-9_]+)/[^">]+)[">])");
  IncludeGraph graph;
  for (const std::string& folder : folders) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "src" / folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::ranges::sort(files);
    graph[folder];
    for (const fs::path& path : files) {
      std::ifstream in(path);
      std::string text;
      std::smatch m;
      for (int line = 1; std::getline(in, text); ++line) {
        if (!std::regex_search(text, m, include)) continue;
        const std::string target = m[2];
        if (target == folder || std::ranges::count(folders, target) == 0) continue;
        graph[folder][target].push_back({fs::relative(path, kSource / "src").string(), line, m[1]});
      }
    }
  }
  return graph;
}

// gm_<folder> -> the gm_ libraries its target_link_libraries calls in CMakeLists.txt name.
std::map<std::string, std::set<std::string>> link_edges(const std::vector<std::string>& folders) {
  std::string cmake = read_file(kSource / "CMakeLists.txt");
  cmake = std::regex_replace(cmake, std::regex("#[^\n]*"), "");
  static const std::regex call(R"(target_link_libraries\s*\(\s*gm_([a-z]+)(\s[^)]*)\))");
  static const std::regex library(R"(\bgm_([a-z]+)\b)");
  std::map<std::string, std::set<std::string>> links;
  for (std::sregex_iterator c(cmake.begin(), cmake.end(), call), end; c != end; ++c) {
    const std::string args = (*c)[2];
    for (std::sregex_iterator l(args.begin(), args.end(), library); l != end; ++l) {
      if (std::ranges::count(folders, (*l)[1].str()) > 0) links[(*c)[1]].insert((*l)[1]);
    }
  }
  return links;
}

TEST(IncludeGraph, EveryFolderOfSrcHasAPlaceInTheOrder) {
  const std::vector<std::string> folders = folders_of_src();
  ASSERT_FALSE(folders.empty()) << "no folders under " << kSource / "src";
  for (const std::string& folder : folders) {
    EXPECT_GE(layer_of(folder), 0) << "src/" << folder << "/ is missing from the declared order";
  }
}

TEST(IncludeGraph, EveryIncludeGoesDownTheOrder) {
  const std::vector<std::string> folders = folders_of_src();
  for (const auto& [folder, targets] : include_graph(folders)) {
    for (const auto& [target, includes] : targets) {
      if (layer_of(target) < layer_of(folder)) continue;
      for (const Include& inc : includes) {
        ADD_FAILURE() << "src/" << inc.file << ":" << inc.line << ": #include \"" << inc.header
                      << "\": " << folder << " may not include " << target
                      << ", which is not below it in the declared order";
      }
    }
  }
}

TEST(IncludeGraph, EachLibraryLinksTheFoldersItIncludes) {
  const std::vector<std::string> folders = folders_of_src();
  const IncludeGraph graph = include_graph(folders);
  auto links = link_edges(folders);
  for (const std::string& folder : folders) {
    const auto& includes = graph.at(folder);
    for (const auto& [target, places] : includes) {
      const Include& first = places.front();
      EXPECT_TRUE(links[folder].contains(target))
          << "gm_" << folder << " does not link gm_" << target << " but src/" << first.file << ":"
          << first.line << " includes \"" << first.header << "\"";
    }
    for (const std::string& target : links[folder]) {
      EXPECT_TRUE(includes.contains(target)) << "gm_" << folder << " links gm_" << target
                                             << " but includes no header of src/" << target << "/";
    }
  }
}

}  // namespace
