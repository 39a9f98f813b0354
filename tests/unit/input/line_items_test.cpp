// The prefix every reader's message starts with shows the animal as any item: escaped and capped.

#include "input/line_items.hpp"

#include <gtest/gtest.h>

#include <string>

namespace gm {
namespace {

TEST(LinePrefix, AnimalWithNulAndLongAnimalAreShownWhole) {
  EXPECT_EQ(line_prefix("id.dat", 61, std::string("AB\0CD", 5)),
            "line 61 of id.dat (animal AB\\0CD): ");
  EXPECT_EQ(line_prefix("id.dat", 2, std::string(50'000'000, 'X')),
            "line 2 of id.dat (animal " + std::string(64, 'X') + "...(50,000,000 bytes)): ");
  EXPECT_EQ(line_prefix("id.dat", 3), "line 3 of id.dat: ");
}

}  // namespace
}  // namespace gm
