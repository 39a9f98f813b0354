// Every kind of output has its row in the table of output kinds: a kind added without one would
// stop a run at its first use of the table.

#include "output/output_kinds.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace gm {
namespace {

TEST(OutputKinds, EveryKindHasItsRowAndAKeywordOfItsOwn) {
  std::set<std::string> keywords;
  // HInverse is the last kind of MatrixKind.
  for (int k = 0; k <= static_cast<int>(MatrixKind::HInverse); ++k) {
    const auto kind = static_cast<MatrixKind>(k);
    const OutputKindFacts& f = facts_of(kind);
    EXPECT_EQ(f.kind, kind) << k;
    EXPECT_EQ(std::string(f.keyword).rfind('$', 0), 0u) << f.keyword;
    EXPECT_TRUE(keywords.insert(f.keyword).second) << f.keyword;
    EXPECT_NE(f.file, nullptr) << f.keyword;
  }
}

}  // namespace
}  // namespace gm
