#include "http/connection_slots.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <optional>

namespace waygate::http {
namespace {

TEST(ConnectionSlots, SlotsCountUntilTheirConnectionsEnd) {
  ConnectionSlots slots(2);
  std::optional<ConnectionSlots::Slot> first = slots.take();
  EXPECT_FALSE(slots.full());
  ConnectionSlots::Slot second = slots.take();
  EXPECT_TRUE(slots.full());
  ConnectionSlots::Slot moved(std::move(second));  // still one slot
  EXPECT_EQ(slots.open(), 2u);
  first.reset();
  EXPECT_EQ(slots.open(), 1u);
  EXPECT_FALSE(slots.full());
}

TEST(ConnectionSlots, TheLimitLeavesDescriptorsForOutboundConnectionsAndTheProcess) {
  const std::pair<std::uint64_t, std::size_t> cases[] = {
      {1024, 448},   {1048576, 524224},
      {20000, 9936}, {129, 1},
      {0, 1},        {RLIM_INFINITY, ((std::size_t{1} << 30) - 128) / 2},
  };
  for (const auto& [files, limit] : cases) {
    EXPECT_EQ(connectionLimitFor(files), limit) << files;
  }
}

}  // namespace
}  // namespace waygate::http
