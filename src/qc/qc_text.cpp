/*
 * Formats quality-control numbers as the shortest std::to_chars text that reads back to the same
 * value.
 */
#include "qc/qc_text.hpp"

#include <charconv>

namespace gm {

namespace {

template <class T>
std::string to_text(T x) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, res.ptr);
}

}  // namespace

std::string shortest_text(double x) {
  return to_text(x);
}

std::string limit_text(double x) {
  const auto f = static_cast<float>(x);
  // Only a limit that a float holds exactly may take the float's shorter text.
  if (static_cast<double>(f) == x) {
    std::string single = to_text(f);
    if (single.size() < to_text(x).size()) return single;
  }
  return to_text(x);
}

}  // namespace gm
