// Runs a fuzz target without libFuzzer: every file named on the command line, and every file under
// a folder named there, goes once through LLVMFuzzerTestOneInput, in the order of the paths. A
// trap, a crash or a sanitizer report ends the run as it would under libFuzzer, and the name of
// the input printed before it says which one.
//   fuzz_<target> fuzz/corpus/<target>/ [more folders or files]

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_of(const fs::path& arg) {
  if (!fs::is_directory(arg)) return {arg};
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(arg)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& file : inputs_of(argv[i])) {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
      }
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // A buffer of exactly the input's size, as libFuzzer passes it, so that AddressSanitizer
      // reports a read one byte past the end.
      const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
      std::memcpy(data.get(), bytes.data(), bytes.size());
      std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
      std::fflush(stdout);
      LLVMFuzzerTestOneInput(data.get(), bytes.size());
      ++replayed;
    }
  }
  std::printf("%zu inputs replayed\n", replayed);
  // A missing or empty corpus folder is a broken test, not a clean replay.
  return replayed > 0 ? 0 : 1;
}
