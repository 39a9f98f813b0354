#pragma once
// The one error type of the program. Every phase throws it for bad input, a file that cannot be
// opened or written, a setting out of range or a degenerate computation; main() writes its message
// to the console log and exits with status 1.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace gm {

enum class ErrorKind {
  Malformed,     // a file's content does not follow its layout
  Inconsistent,  // inputs disagree with each other (an ID missing from the ID file, ...)
  Degenerate,    // the data give no defined result (a zero denominator, ...)
  Settings,      // a parameter-file setting outside its accepted values
  Io,            // a file that cannot be opened, read or written
  Allocation,    // an array that cannot be allocated
};

class Error : public std::runtime_error {
 public:
  // The message may hold several lines separated by '\n'; each becomes one console line.
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// "allocate <name> Failed": the line written when an array cannot be obtained.
[[noreturn]] void throw_allocation_failure(const std::string& name);
// The same line, followed by one saying how much the array needed and how much could be had.
[[noreturn]] void throw_allocation_failure(const std::string& name, std::uint64_t bytes);

// Runs make() and turns std::bad_alloc (or std::length_error) into the allocation-failure error of
// the array called name.
template <class F>
auto allocate(const std::string& name, F&& make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    throw_allocation_failure(name);
  } catch (const std::length_error&) {
    throw_allocation_failure(name);
  }
}

}  // namespace gm
