#pragma once
// Progress of a long phase: one line on standard error, rewritten in place, shown only when
// standard error is a terminal, so logs and pipes get exactly the bytes they always got. The
// console log on standard output never sees it.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace gm {

class Progress {
 public:
  enum class Unit { Bytes, Share };

  // label names the phase ("reading genotypes"); total is the work in units (bytes, or 1 for a
  // share).
  Progress(std::string label, double total, Unit unit = Unit::Share);
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done units of total; detail is shown after the amount ("1,200 animals"). Redraws at most a
  // few times a second.
  void update(double done, std::string_view detail = {});
  // A phase without a measurable share (a LAPACK call): shows the label alone.
  void show();

  // Whether standard error is a terminal.
  static bool enabled();

 private:
  void draw(const std::string& text);
  std::string label_;
  double total_;
  Unit unit_;
  bool on_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace gm
