// The threads of a process of a run, from "$THREADS" and the cores of its node: the libraries'
// defaults for a process alone on its node without "$THREADS", its share of the node's cores when
// it shares them, and the count given wherever it is.

#include <gtest/gtest.h>

#include <optional>

#include "linalg/threads.hpp"

namespace gm {
namespace {

struct Case {
  std::optional<int> given;  // "$THREADS"; nullopt when not given
  NodeCores cores;           // own, node, processes
  int threads;               // 0: the libraries' defaults
};

class RunThreadCount : public ::testing::TestWithParam<Case> {};

TEST_P(RunThreadCount, FollowsTheSettingAndTheShareOfTheNode) {
  const Case& c = GetParam();
  EXPECT_EQ(run_thread_count(c.given, c.cores), c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunThreadCount,
    ::testing::Values(
        // Alone on the node (gmatrix, or one rank per node): the defaults, every core, or n.
        Case{std::nullopt, {8, 8, 1}, 0}, Case{0, {8, 8, 1}, 8}, Case{3, {8, 8, 1}, 3},
        Case{16, {8, 8, 1}, 16},
        // Ranks free to run on every core share them, the remainder left idle.
        Case{std::nullopt, {8, 8, 2}, 4}, Case{0, {8, 8, 2}, 4}, Case{std::nullopt, {8, 8, 3}, 2},
        // More ranks than cores: one thread each.
        Case{std::nullopt, {2, 2, 4}, 1}, Case{0, {2, 2, 4}, 1},
        // Ranks bound to cores of their own: no more threads than their cores.
        Case{std::nullopt, {1, 4, 4}, 1}, Case{std::nullopt, {4, 16, 4}, 4},
        Case{std::nullopt, {8, 16, 4}, 4},
        // "$THREADS" n says otherwise, for each rank.
        Case{2, {8, 8, 4}, 2}, Case{6, {1, 4, 4}, 6}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// A count applied reaches the program's own loops and the threads it starts; 0 changes nothing.
TEST(ApplyThreadCount, SetsTheCountOfTheRunAndZeroKeepsIt) {
  EXPECT_EQ(apply_thread_count(3), 3);
  EXPECT_EQ(thread_count(), 3);
  EXPECT_EQ(block_workers(100), 3);
  EXPECT_EQ(apply_thread_count(0), 3);
  EXPECT_EQ(apply_thread_count(1), 1);
  EXPECT_EQ(block_workers(100), 1);
  set_threads(0);
}

}  // namespace
}  // namespace gm
