/*
 * LineSource reads a file in large blocks into one buffer and hands out each line as a view into
 * it. When next() finds no line end, it calls fill(), which slides the unfinished tail to the
 * front and appends the next block. Every byte is fed to the content hash as it arrives, and base_
 * keeps the file offset of buffer position 0, so line offsets stay absolute. A file that ends
 * within its first block stays held whole. read_at() reads by position through the descriptor,
 * apart from the buffered lines.
 */
#include "support/line_source.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "support/error.hpp"

namespace gm {

namespace {

// Bytes read per block; a line longer than the free room grows the buffer instead.
constexpr std::size_t kBlock = std::size_t{1} << 20;

std::string_view drop_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

[[noreturn]] void throw_io(const char* what, const std::string& name, int err) {
  throw Error(ErrorKind::Io, std::string(what) + " file " + name + ": " + std::strerror(err));
}

}  // namespace

LineSource::LineSource(std::string path, InputAccess access) : name_(std::move(path)) {
  file_ = open_input(name_, access);
  try {
    // The first block is read now so that skip_bom() and held_text() see bytes at once; a
    // constructor that throws gets no destructor call, so the file is closed here.
    fill();
  } catch (...) {
    std::fclose(file_);
    throw;
  }
  skip_bom();
}

LineSource LineSource::from_text(std::string name, std::string text) {
  LineSource src;
  src.name_ = std::move(name);
  src.buf_ = std::move(text);
  src.end_ = src.buf_.size();
  src.eof_ = true;
  // The text is hashed once whole and eof_ is set, so fill() never reads (file_ stays null) and
  // digest() is ready at once.
  src.hash_.update(src.buf_);
  src.skip_bom();
  return src;
}

LineSource::~LineSource() {
  if (file_ != nullptr) std::fclose(file_);
}

// The moved-from source is left with a null file and eof_ true, so its destructor closes nothing
// and its fill() reads nothing.
LineSource::LineSource(LineSource&& other) noexcept
    : name_(std::move(other.name_)),
      file_(std::exchange(other.file_, nullptr)),
      buf_(std::move(other.buf_)),
      pos_(std::exchange(other.pos_, 0)),
      end_(std::exchange(other.end_, 0)),
      base_(std::exchange(other.base_, 0)),
      eof_(std::exchange(other.eof_, true)),
      line_no_(std::exchange(other.line_no_, 0)),
      line_start_(std::exchange(other.line_start_, 0)),
      hash_(std::move(other.hash_)) {}

void LineSource::skip_bom() {
  static constexpr char kBom[] = "\xEF\xBB\xBF";
  // Only at the very start of the file: base_ and pos_ both 0. After rewind() of a held file pos_
  // is 0 again, so the mark is skipped again.
  if (base_ == 0 && pos_ == 0 && end_ >= 3 && std::memcmp(buf_.data(), kBom, 3) == 0) pos_ = 3;
}

// Moves the unfinished line to the front of the buffer and reads the next block after it.
// Returns false when the file has no more bytes.
bool LineSource::fill() {
  if (eof_) return false;
  // With pos_ 900 and end_ 1000, the 100 unfinished bytes move to the front and base_ grows by
  // 900.
  const std::size_t keep = end_ - pos_;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, keep);
    base_ += static_cast<long long>(pos_);
    pos_ = 0;
    end_ = keep;
  }
  // When less than half a block is free, the buffer becomes the larger of twice its size and end_
  // plus a block, so an ever-longer line doubles it.
  if (buf_.size() - end_ < kBlock / 2) {
    allocate("line buffer of " + name_,
             [&] { buf_.resize(std::max(buf_.size() * 2, end_ + kBlock)); });
  }
  const std::size_t before = end_;
  // fread may return short counts, as from a pipe, so it is called until the buffer is full; a
  // zero count means end of file or an error.
  while (end_ < buf_.size()) {
    const std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    hash_.update(buf_.data() + end_, got);
    end_ += got;
    if (got == 0) {
      if (std::ferror(file_)) throw_io("cannot read", name_, errno);
      eof_ = true;
      break;
    }
  }
  return end_ > before;
}

bool LineSource::next(std::string_view& line) {
  // fill() shifts the bytes by pos_ and sets pos_ to 0, so the count of bytes already scanned
  // stays correct across a fill.
  std::size_t scanned = 0;  // bytes after pos_ already known to hold no line end
  for (;;) {
    const char* start = buf_.data() + pos_;
    const std::size_t avail = end_ - pos_;
    if (const void* nl = std::memchr(start + scanned, '\n', avail - scanned)) {
      const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
      line = drop_cr(std::string_view(start, len));
      line_start_ = base_ + static_cast<long long>(pos_);
      pos_ += len + 1;
      ++line_no_;
      return true;
    }
    scanned = avail;
    if (!fill()) break;
  }
  // No bytes left after the last line end: the file ended with a line end, or is empty.
  if (pos_ == end_) return false;
  // The last line of a file that does not end with a line end.
  line = drop_cr(std::string_view(buf_.data() + pos_, end_ - pos_));
  line_start_ = base_ + static_cast<long long>(pos_);
  pos_ = end_;
  ++line_no_;
  return true;
}

std::optional<std::string_view> LineSource::held_text() const {
  // The text is held only when the first block was never shifted and the file ended within it.
  if (base_ != 0 || !eof_) return std::nullopt;
  return std::string_view(buf_.data(), end_);
}

std::size_t LineSource::read_at(long long offset, char* dst, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    // pread takes its own offset, so the stream's position and buffer, and thus next(), are
    // untouched; a short read is continued and a zero count ends the file.
    const ssize_t got = ::pread(::fileno(file_), dst + done, size - done,
                                static_cast<off_t>(offset + static_cast<long long>(done)));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_io("cannot read", name_, errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

FileDigest LineSource::digest() const {
  if (!eof_) {
    throw std::logic_error("the digest of " + name_ + " asked before it was read to its end");
  }
  return {name_, hash_.bytes(), hash_.hex()};
}

void LineSource::rewind() {
  line_no_ = 0;
  line_start_ = 0;
  pos_ = 0;
  // A file held whole in the buffer (every small input, and every in-memory text) is not read
  // again.
  if (base_ != 0 || !eof_) {
    // A file read in blocks is read from its start again, so the hash restarts to be fed the same
    // bytes anew.
    if (std::fseek(file_, 0, SEEK_SET) != 0) throw_io("cannot rewind", name_, errno);
    std::clearerr(file_);
    base_ = 0;
    end_ = 0;
    eof_ = false;
    hash_.reset();
    fill();
  }
  skip_bom();
}

}  // namespace gm
