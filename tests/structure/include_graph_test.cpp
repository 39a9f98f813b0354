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
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

bool is_folder(const std::vector<std::string>& folders, const std::string& name) {
  return std::ranges::count(folders, name) > 0;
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

// The header an include line names ("report/qc_report.hpp" of #include "report/qc_report.hpp"),
// or nothing when the line is no include.
std::string included_header(std::string_view line) {
  const auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#')) return {};
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return {};
  line.remove_prefix(7);
  skip_blanks();
  if (line.empty() || (line.front() != '"' && line.front() != '<')) return {};
  const char close = line.front() == '"' ? '"' : '>';
  line.remove_prefix(1);
  const std::size_t end = line.find(close);
  return end == std::string_view::npos ? std::string() : std::string(line.substr(0, end));
}

IncludeGraph include_graph(const std::vector<std::string>& folders) {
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
      for (int line = 1; std::getline(in, text); ++line) {
        const std::string header = included_header(text);
        const std::string target = header.substr(0, header.find('/'));
        if (target == header || target == folder || !is_folder(folders, target)) continue;
        graph[folder][target].push_back(
            {fs::relative(path, kSource / "src").string(), line, header});
      }
    }
  }
  return graph;
}

// gm_<folder> -> the folders whose gm_ libraries its target_link_libraries calls in
// CMakeLists.txt name.
std::map<std::string, std::set<std::string>> link_edges(const std::vector<std::string>& folders) {
  std::string cmake;
  std::istringstream lines(read_file(kSource / "CMakeLists.txt"));
  for (std::string line; std::getline(lines, line);) cmake += line.substr(0, line.find('#')) + '\n';
  const auto folder_of = [&folders](const std::string& library) {
    const std::string folder = library.starts_with("gm_") ? library.substr(3) : std::string();
    return is_folder(folders, folder) ? folder : std::string();
  };
  std::map<std::string, std::set<std::string>> links;
  const std::string call = "target_link_libraries(";
  for (std::size_t at = cmake.find(call); at != std::string::npos; at = cmake.find(call, at + 1)) {
    const std::size_t open = at + call.size();
    std::istringstream args(cmake.substr(open, cmake.find(')', open) - open));
    std::string target, library;
    args >> target;
    if (folder_of(target).empty()) continue;
    while (args >> library) {
      if (!folder_of(library).empty()) links[folder_of(target)].insert(folder_of(library));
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
