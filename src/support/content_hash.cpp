/*
 * Wraps a streaming XXH3 128-bit state, held through a unique_ptr to State. State creates the
 * libxxhash object, throws bad_alloc if that fails, and frees it in its destructor. A byte count
 * runs alongside the updates. hex() takes a digest without ending the stream, so more updates may
 * follow.
 */
#include "support/content_hash.hpp"

#include <xxhash.h>

#include <new>

namespace gm {

struct ContentHash::State {
  XXH3_state_t* xxh = nullptr;
  State() : xxh(XXH3_createState()) {
    if (xxh == nullptr) throw std::bad_alloc();
  }
  ~State() { XXH3_freeState(xxh); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

ContentHash::ContentHash() : state_(std::make_unique<State>()) {
  // The libxxhash state must be reset before its first update.
  reset();
}

ContentHash::~ContentHash() = default;
ContentHash::ContentHash(ContentHash&&) noexcept = default;
ContentHash& ContentHash::operator=(ContentHash&&) noexcept = default;

void ContentHash::reset() {
  XXH3_128bits_reset(state_->xxh);
  bytes_ = 0;
}

void ContentHash::update(const void* data, std::size_t size) {
  // An empty update returns before any call, so data may then be null.
  if (size == 0) return;
  XXH3_128bits_update(state_->xxh, data, size);
  bytes_ += static_cast<std::int64_t>(size);
}

std::string ContentHash::hex() const {
  // The canonical form is big-endian, the order in which xxhsum prints the digits.
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * sizeof canonical.digest);
  // Each digest byte becomes two digits, high nibble first, which gives 32 characters.
  for (const unsigned char byte : canonical.digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15U];
  }
  return text;
}

std::string content_hash(std::string_view bytes) {
  ContentHash hash;
  hash.update(bytes);
  return hash.hex();
}

}  // namespace gm
