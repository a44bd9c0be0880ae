/*
 * Checks command-line parsing and the usage text of FlagSet. Each flag is defined with a default
 * and a pointer to a caller's string, and parse delivers values through those pointers while
 * returning an outcome, an error text and the arguments it did not consume. A table drives the
 * parsing cases, and a separate test pins the usage text character by character.
 */
#include "service/flags.hpp"

#include <gtest/gtest.h>

namespace waygate::service {
namespace {

struct FlagCase {
  // Becomes the suffix of the test name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  std::vector<std::string> args;
  FlagSet::Outcome outcome;
  // Expected values for port, proxy and rest are compared only when the outcome is parsed; help
  // and error rows leave them empty without claiming anything about the result.
  std::string port;
  std::string proxy;
  std::string error;
  std::vector<std::string> rest;
};

// Keeps failure output to the case name instead of a byte dump of the struct.
void PrintTo(const FlagCase& c, std::ostream* out) {
  *out << c.name;
}

class FlagParsing : public testing::TestWithParam<FlagCase> {};

TEST_P(FlagParsing, ReadsValuesOrReportsTheError) {
  const FlagCase& c = GetParam();
  // These strings must outlive the parse call, because the flag set is given their addresses.
  std::string port;
  std::string proxy;
  FlagSet flags("waygate");
  flags.define("port", "9999", "server port", &port);
  flags.define("proxy", "", "http proxy url", &proxy);
  FlagSet::Parsed parsed = flags.parse(c.args);
  EXPECT_EQ(parsed.outcome, c.outcome);
  EXPECT_EQ(parsed.error, c.error);
  if (c.outcome == FlagSet::Outcome::parsed) {
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(proxy, c.proxy);
    EXPECT_EQ(parsed.rest, c.rest);
  }
}

using O = FlagSet::Outcome;
// A flag without an equals sign takes the next argument whatever it looks like, so -proxy -port
// sets proxy to "-port". Parsing stops at the first non-flag, a lone dash included, and that
// argument stays in rest, whereas the -- terminator is removed. An unknown flag is reported with
// one dash and no value, so --x=1 gives -x, while a syntax error repeats the argument as typed.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagParsing,
    testing::Values(
        FlagCase{"NoArguments", {}, O::parsed, "9999", "", "", {}},
        FlagCase{"SeparateValue", {"-port", "8080"}, O::parsed, "8080", "", "", {}},
        FlagCase{"EqualsValue", {"-port=8080"}, O::parsed, "8080", "", "", {}},
        FlagCase{"DoubleDash",
                 {"--port", "8080", "--proxy=http://p:1"},
                 O::parsed,
                 "8080",
                 "http://p:1",
                 "",
                 {}},
        FlagCase{"EmptyValue", {"-proxy="}, O::parsed, "9999", "", "", {}},
        FlagCase{"ValueLooksLikeFlag", {"-proxy", "-port"}, O::parsed, "9999", "-port", "", {}},
        FlagCase{"LastOneWins", {"-port", "1", "-port", "2"}, O::parsed, "2", "", "", {}},
        FlagCase{"StopsAtNonFlag",
                 {"-port", "1", "extra", "-proxy", "x"},
                 O::parsed,
                 "1",
                 "",
                 "",
                 {"extra", "-proxy", "x"}},
        FlagCase{"LoneDashIsNotAFlag",
                 {"-", "-port", "1"},
                 O::parsed,
                 "9999",
                 "",
                 "",
                 {"-", "-port", "1"}},
        FlagCase{
            "TerminatorConsumed", {"--", "-port", "1"}, O::parsed, "9999", "", "", {"-port", "1"}},
        FlagCase{"ShortHelp", {"-h"}, O::help, "", "", "", {}},
        FlagCase{"LongHelp", {"--help"}, O::help, "", "", "", {}},
        FlagCase{"Unknown",
                 {"-verbose"},
                 O::error,
                 "",
                 "",
                 "flag provided but not defined: -verbose",
                 {}},
        FlagCase{"UnknownWithValue",
                 {"--x=1"},
                 O::error,
                 "",
                 "",
                 "flag provided but not defined: -x",
                 {}},
        FlagCase{"MissingValue", {"-port"}, O::error, "", "", "flag needs an argument: -port", {}},
        FlagCase{"TripleDash", {"---port"}, O::error, "", "", "bad flag syntax: ---port", {}},
        FlagCase{"EqualsOnly", {"-=1"}, O::error, "", "", "bad flag syntax: -=1", {}}),
    [](const testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

// The flags are defined in reverse order to show that the listing is sorted by name. An empty
// default leaves out the whole default note, as for proxy.
TEST(FlagUsage, ListsFlagsSortedWithNonEmptyDefaultsQuoted) {
  std::string a;
  std::string b;
  FlagSet flags("./waygate");
  flags.define("proxy", "", "http proxy url, e.g. http://127.0.0.1:7890", &a);
  flags.define("port", "9999", "server port", &b);
  EXPECT_EQ(flags.usage(),
            "Usage of ./waygate:\n"
            "  -port string\n"
            "    \tserver port (default \"9999\")\n"
            "  -proxy string\n"
            "    \thttp proxy url, e.g. http://127.0.0.1:7890\n");
}

}  // namespace
}  // namespace waygate::service
