#pragma once

#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"

namespace gm::e2e {

// Compares a log with tests/data/e2e/golden/<name>. With GM_UPDATE_GOLDEN=1 in the environment the
// golden file is written instead (review the diff before committing it).
inline void expect_golden(const std::string& name, const std::string& log) {
  const std::string path = test_data("e2e/golden/" + name);
  if (const char* update = std::getenv("GM_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << log;
    return;
  }
  EXPECT_EQ(log, read_file(path)) << "golden log " << path;
}

}  // namespace gm::e2e
