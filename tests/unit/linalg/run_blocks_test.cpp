// Blocks of work on several threads: put in block order, each block worked once, and the error of
// the earliest failed block is the one thrown, whichever thread fails first.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "linalg/threads.hpp"

namespace gm {
namespace {

class RunBlocks : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { set_threads(GetParam()); }
  void TearDown() override { set_threads(0); }
};

// Uneven work, so that later blocks often finish before earlier ones.
void uneven_work(std::int64_t b) {
  std::this_thread::sleep_for(std::chrono::microseconds((b * 37) % 11 * 100));
}

TEST_P(RunBlocks, PutsInBlockOrder) {
  constexpr std::int64_t kBlocks = 60;
  std::vector<std::int64_t> put;
  std::vector<int> worked(kBlocks, 0);
  std::mutex m;
  BlockStages stages;
  stages.work = [&](std::int64_t b, int t) {
    EXPECT_LT(t, block_workers(kBlocks));
    uneven_work(b);
    const std::lock_guard<std::mutex> lock(m);
    ++worked[static_cast<std::size_t>(b)];
  };
  stages.put = [&](std::int64_t b, int) { put.push_back(b); };
  run_blocks(kBlocks, stages);
  std::vector<std::int64_t> in_order(kBlocks);
  for (std::int64_t b = 0; b < kBlocks; ++b) in_order[static_cast<std::size_t>(b)] = b;
  EXPECT_EQ(put, in_order);
  EXPECT_EQ(worked, std::vector<int>(kBlocks, 1));
}

TEST_P(RunBlocks, EarliestFailedBlockIsThrown) {
  // Block 5 fails last in time (its work is slow); blocks 9 and 17 fail first. No block after a
  // failure is put.
  for (const bool with_put : {false, true}) {
    SCOPED_TRACE(with_put);
    std::vector<std::int64_t> put;
    BlockStages stages;
    stages.work = [&](std::int64_t b, int) {
      if (b == 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        throw std::runtime_error("block 5");
      }
      if (b == 9 || b == 17) throw std::runtime_error("block " + std::to_string(b));
    };
    if (with_put) stages.put = [&](std::int64_t b, int) { put.push_back(b); };
    try {
      run_blocks(40, stages);
      ADD_FAILURE() << "no error thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "block 5");
    }
    for (const std::int64_t b : put) EXPECT_LT(b, 5);
  }
}

// A put stage that throws partway through (a write refused by a full disk) ends the run with its
// error: the blocks before it are put once each and in order, no block after it is put, and an
// error of a later block's work, whenever it comes, does not replace it. A put stage that kept
// the runner's lock while failing hung here (the ctest timeout fails the test then).
TEST_P(RunBlocks, FailingPutEndsTheRunWithItsError) {
  constexpr std::int64_t kBlocks = 30;
  for (const std::int64_t failing : {std::int64_t{0}, std::int64_t{7}, kBlocks - 1}) {
    SCOPED_TRACE(failing);
    std::vector<std::int64_t> put;
    int attempts = 0;
    BlockStages stages;
    stages.work = [&](std::int64_t b, int) {
      if (b == failing + 3) throw std::runtime_error("work of block " + std::to_string(b));
    };
    stages.put = [&](std::int64_t b, int) {
      if (b == failing) {
        ++attempts;
        throw std::runtime_error("put of block " + std::to_string(b));
      }
      put.push_back(b);
    };
    try {
      run_blocks(kBlocks, stages);
      ADD_FAILURE() << "no error thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "put of block " + std::to_string(failing));
    }
    EXPECT_EQ(attempts, 1);
    std::vector<std::int64_t> before(static_cast<std::size_t>(failing));
    for (std::int64_t b = 0; b < failing; ++b) before[static_cast<std::size_t>(b)] = b;
    EXPECT_EQ(put, before);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, RunBlocks, ::testing::Values(1, 2, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Threads";
                         });

}  // namespace
}  // namespace gm
