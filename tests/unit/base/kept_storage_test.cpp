#include "base/kept_storage.hpp"

#include <gtest/gtest.h>

#include <string>

namespace waygate {
namespace {

// Storage up to the bound is kept for the next use; larger storage goes back, so that a string
// that once held a large text does not hold its storage for good.
TEST(ClearKeeping, KeepsStorageUpToTheBoundAndGivesLargerBack) {
  constexpr std::size_t kBound = 1024;
  const struct {
    std::size_t grownTo;
    bool kept;
  } cases[] = {{100, true}, {kBound, true}, {kBound + 1, false}, {64 * kBound, false}};
  for (const auto& c : cases) {
    std::string text(c.grownTo, 'x');
    const std::size_t grown = text.capacity();
    clearKeeping(text, kBound);
    EXPECT_TRUE(text.empty()) << c.grownTo;
    if (c.kept) {
      EXPECT_EQ(text.capacity(), grown) << c.grownTo;
    } else {
      EXPECT_LT(text.capacity(), c.grownTo) << c.grownTo;
    }
  }
}

}  // namespace
}  // namespace waygate
