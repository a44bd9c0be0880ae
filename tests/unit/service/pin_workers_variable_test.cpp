/*
 * Checks how the text of WAYGATE_PIN_WORKERS sets Config::pinWorkers, for accepted values and then
 * rejected ones.
 */
#include "service/pin_workers_variable.hpp"

#include <gtest/gtest.h>

namespace waygate::service {
namespace {

TEST(PinWorkersVariable, OneTurnsItOnAndZeroEmptyOrUnsetOff) {
  const struct {
    const char* value;
    bool pinned;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}};
  for (const auto& c : cases) {
    Config config;
    // For "0" the field starts true, so a call that succeeds without writing it fails below.
    config.pinWorkers = !c.pinned;  // whatever was there is replaced
    // A null char pointer must not be streamed, hence the substitute word.
    ASSERT_TRUE(readPinWorkersVariable(c.value, config).ok()) << (c.value ? c.value : "unset");
    EXPECT_EQ(config.pinWorkers, c.pinned) << (c.value ? c.value : "unset");
  }
}

TEST(PinWorkersVariable, AnyOtherValueIsAnErrorNamingIt) {
  // A numeric parse such as strtol would read " 1" and "01" as 1; only an exact text match rejects
  // them.
  for (const char* value : {"yes", "true", "2", " 1", "01"}) {
    Config config;
    const Status read = readPinWorkersVariable(value, config);
    ASSERT_FALSE(read.ok()) << value;
    EXPECT_EQ(read.error(),
              std::string("unknown WAYGATE_PIN_WORKERS value \"") + value + "\" (known: 0, 1)");
    EXPECT_FALSE(config.pinWorkers) << value;
  }
}

}  // namespace
}  // namespace waygate::service
