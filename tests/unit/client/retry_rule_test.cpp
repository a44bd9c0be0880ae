#include "client/retry_rule.hpp"

#include <gtest/gtest.h>

namespace waygate::client {
namespace {

struct RetryCase {
  const char* name;
  bool reused;
  bool answerStarted;
  bool expired;
  bool nothingWritten;
  const char* method;
  const char* keyField;  // an idempotency key field, or ""
  bool bodyReplayable;
  bool retried;
};

class RetryRule : public testing::TestWithParam<RetryCase> {};

TEST_P(RetryRule, FollowsGosTransport) {
  const RetryCase& c = GetParam();
  HeaderMap headers;
  if (std::string_view(c.keyField).size() > 0) {
    headers.add(c.keyField, "k1");
  }
  const RetryFacts facts{c.reused,
                         c.answerStarted,
                         c.expired,
                         c.nothingWritten,
                         isIdempotent(c.method, headers),
                         c.bodyReplayable};
  EXPECT_EQ(mayRetry(facts), c.retried);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetryRule,
    testing::Values(
        // reused, answer started, expired, nothing written, method, key, replayable -> retried
        RetryCase{"GetOnAReusedConnection", true, false, false, false, "GET", "", true, true},
        RetryCase{"Head", true, false, false, false, "HEAD", "", true, true},
        RetryCase{"Options", true, false, false, false, "OPTIONS", "", true, true},
        RetryCase{"Trace", true, false, false, false, "TRACE", "", true, true},
        RetryCase{"PostThatWentOut", true, false, false, false, "POST", "", true, false},
        RetryCase{"DeleteThatWentOut", true, false, false, false, "DELETE", "", true, false},
        RetryCase{"MethodsAreCaseSensitive", true, false, false, false, "get", "", true, false},
        RetryCase{"PostWithAKey", true, false, false, false, "POST", "Idempotency-Key", true, true},
        RetryCase{"PostWithAnXKey", true, false, false, false, "POST", "X-Idempotency-Key", true,
                  true},
        RetryCase{"PostOfWhichNothingWentOut", true, false, false, true, "POST", "", true, true},
        RetryCase{"NothingWentOutButTheBodyWasRead", true, false, false, true, "POST", "", false,
                  false},
        RetryCase{"GetWhoseBodyWasRead", true, false, false, false, "GET", "", false, false},
        RetryCase{"ANewConnection", false, false, false, false, "GET", "", true, false},
        RetryCase{"ANewConnectionNothingWentOut", false, false, false, true, "PUT", "", true,
                  false},
        RetryCase{"SomeOfTheAnswerCame", true, true, false, false, "GET", "", true, false},
        RetryCase{"SomeOfTheAnswerCameNothingWentOut", true, true, false, true, "GET", "", true,
                  false},
        RetryCase{"TheDeadlineStruck", true, false, true, false, "GET", "", true, false},
        RetryCase{"TheDeadlineStruckNothingWentOut", true, false, true, true, "POST", "", true,
                  false}),
    [](const testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace waygate::client
