/*
 * Tells how much memory the process could still get, for error messages. Under RLIMIT_AS, this is
 * the limit less the address space now held, read from /proc/self/statm. Otherwise it is
 * MemAvailable from /proc/meminfo, and nothing is reported when neither is known.
 */
#include "support/memory_limit.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string_view>

namespace gm {

namespace {

// "190.7 MB" (MB of 10^6 bytes), with thousands separators.
std::string megabytes(std::uint64_t bytes) {
  // Rounds to tenths of a megabyte: 190,650,000 bytes gives (190,650,000 + 50,000) / 100,000 =
  // 1907 tenths, printed "190.7 MB".
  const std::uint64_t tenths = (bytes + 50'000) / 100'000;
  const std::string whole = std::to_string(tenths / 10);
  std::string s;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes before each digit whose count of remaining digits is a multiple of three:
    // "1234" becomes "1,234".
    if (i > 0 && (whole.size() - i) % 3 == 0) s.push_back(',');
    s.push_back(whole[i]);
  }
  return s + "." + std::to_string(tenths % 10) + " MB";
}

// MemAvailable of /proc/meminfo in bytes; nullopt when unknown.
std::optional<std::uint64_t> memory_available() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (in >> key >> kib >> unit) {
    // meminfo gives the figure in kB, hence the factor 1024.
    if (key == "MemAvailable:") return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t address_space_used() {
  // The first field of statm is the total program size in pages: what RLIMIT_AS is checked against.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long long pages = 0;
  const int got = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  // 0 when statm cannot be read; address_space_left() then reports the whole limit.
  return got == 1 ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

std::optional<std::uint64_t> address_space_left() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::uint64_t used = address_space_used();
  // Clamped to 0 when the space held already meets the limit, so the unsigned difference cannot
  // wrap.
  return lim.rlim_cur > used ? lim.rlim_cur - used : 0;
}

std::string memory_figures(std::uint64_t needed) {
  std::string s = "needed " + megabytes(needed);
  if (const auto left = address_space_left()) {
    return s + ", could have " + megabytes(*left) + " under the address-space limit (ulimit -v)";
  }
  if (const auto avail = memory_available()) {
    return s + ", could have " + megabytes(*avail) + " (memory available on this machine now)";
  }
  return s;
}

}  // namespace gm
