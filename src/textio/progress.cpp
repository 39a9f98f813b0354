/*
 * Builds a status line from the share done, megabytes for byte units, an optional detail, the
 * speed and the time left, and redraws it on standard error at most every 200 ms. Nothing is
 * written unless standard error is a terminal, and the destructor erases a drawn line.
 */
#include "textio/progress.hpp"

#include <unistd.h>

#include <cstdio>

#include "textio/console.hpp"

namespace gm {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedraw = std::chrono::milliseconds(200);

std::string megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

std::string duration(double seconds) {
  char text[32];
  // Rounded to whole seconds: 3725 s gives "1 h 02 min".
  const auto s = static_cast<long long>(seconds + 0.5);
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld s", s);
  }
  return text;
}

}  // namespace

bool Progress::enabled() {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal;
}

Progress::Progress(std::string label, double total, Unit unit)
    : label_(std::move(label)),
      total_(total),
      unit_(unit),
      on_(enabled()),
      start_(Clock::now()),
      last_(start_) {}

Progress::~Progress() {
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

void Progress::show() {
  if (on_) draw(std::string(program_name()) + ": " + label_ + " ...");
}

void Progress::update(double done, std::string_view detail) {
  if (!on_) return;
  const auto now = Clock::now();
  // The first update always draws, since drawn_ is still false.
  if (drawn_ && now - last_ < kRedraw) return;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double share = total_ > 0 ? done / total_ : 1.0;
  char pct[16];
  std::snprintf(pct, sizeof pct, "%3.0f%%", 100.0 * share);
  std::string text = std::string(program_name()) + ": " + label_ + ": " + pct;
  if (unit_ == Unit::Bytes) text += ", " + megabytes(done) + " of " + megabytes(total_);
  if (!detail.empty()) text += ", " + std::string(detail);
  if (elapsed > 0.5 && done > 0) {
    if (unit_ == Unit::Bytes) text += ", " + megabytes(done / elapsed) + "/s";
    // Time left assumes the rate so far: 25 of 100 done in 30 s leaves 30 × 75 / 25 = 90 s, "1 min
    // 30 s"; done > 0 keeps the division defined.
    text += ", " + duration(elapsed * (total_ - done) / done) + " left";
  }
  draw(text);
}

void Progress::draw(const std::string& text) {
  // "\r" returns to the start of the line and "\033[K" erases to its end, so a shorter line leaves
  // nothing of the last one.
  std::fputs(("\r\033[K" + text).c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace gm
