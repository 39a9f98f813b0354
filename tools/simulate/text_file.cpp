/*
 * Implements TextFile, which fills a block buffer in memory and hands it to fwrite only when a
 * reserve would not fit or on close. Each open, write or close failure throws SimError naming the
 * path and the errno text. Callers reserve room and then put or raw characters. Only close flushes
 * the buffer; the destructor closes without flushing.
 */
#include "text_file.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "options.hpp"

namespace gm::sim {

namespace {

// Initial buffer size of 2^22 bytes; make_room grows it only for a single request larger than
// this.
constexpr std::size_t kBlock = std::size_t{1} << 22;

std::string failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

TextFile::TextFile(std::string path) : path_(std::move(path)), buf_(kBlock) {
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) throw SimError(failure("cannot create", path_));
}

TextFile::~TextFile() {
  if (file_ != nullptr) std::fclose(file_);  // only after an error: close() was not reached
}

void TextFile::text(std::string_view s) {
  reserve(s.size());
  raw(s.data(), s.size());
}

void TextFile::integer(std::int64_t v) {
  // 24 characters hold any int64 text (at most 19 digits and a sign), so to_chars cannot run out
  // of room.
  reserve(24);
  const auto res = std::to_chars(buf_.data() + pos_, buf_.data() + buf_.size(), v);
  pos_ = static_cast<std::size_t>(res.ptr - buf_.data());
}

void TextFile::fixed_point(std::int64_t v, int decimals) {
  text(fixed_point_text(v, decimals));
}

void TextFile::make_room(std::size_t n) {
  flush();
  // After flush pos_ is 0, so growth is needed only when n exceeds the whole buffer.
  if (buf_.size() < n) buf_.resize(n);
}

void TextFile::flush() {
  if (pos_ > 0 && std::fwrite(buf_.data(), 1, pos_, file_) != pos_)
    throw SimError(failure("cannot write", path_));
  pos_ = 0;
}

void TextFile::close() {
  flush();
  std::FILE* f = file_;
  // Cleared before fclose so the destructor never closes the file a second time, even when fclose
  // fails and throws.
  file_ = nullptr;
  if (std::fclose(f) != 0) throw SimError(failure("cannot close", path_));
}

std::string integer_text(std::int64_t v) {
  char tmp[24];
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
  return std::string(tmp, res.ptr);
}

std::string fixed_point_text(std::int64_t v, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string s = v < 0 ? "-" : "";
  // Takes the magnitude as unsigned so the most negative int64 negates without overflow.
  const std::uint64_t a = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  s += integer_text(static_cast<std::int64_t>(a / static_cast<std::uint64_t>(scale)));
  if (decimals > 0) {
    std::string frac =
        integer_text(static_cast<std::int64_t>(a % static_cast<std::uint64_t>(scale)));
    s += '.';
    // Pads the fraction with leading zeros: v = -5 with decimals = 3 gives "-0", then "." and
    // "005", so "-0.005".
    s.append(static_cast<std::size_t>(decimals) - frac.size(), '0');
    s += frac;
  }
  return s;
}

}  // namespace gm::sim
