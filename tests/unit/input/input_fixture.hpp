#pragma once
// The temporary folder of the input tests and the check of a thrown error.

#include <gtest/gtest.h>

#include <string>

#include "../scratch_dir.hpp"
#include "support/error.hpp"

namespace gm::test {

using TempDir = testing_support::ScratchDir;

// Runs f, which must throw gm::Error of the given kind, and returns the message.
template <class F>
std::string error_of(F&& f, ErrorKind kind) {
  try {
    f();
  } catch (const Error& e) {
    EXPECT_EQ(static_cast<int>(e.kind()), static_cast<int>(kind)) << e.what();
    return e.what();
  }
  ADD_FAILURE() << "no error thrown";
  return {};
}

}  // namespace gm::test
