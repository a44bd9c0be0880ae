/*
 * Decides, from the recorded facts alone, whether a failed request may go out a second time.
 */
#include "client/retry_rule.hpp"

namespace waygate::client {

bool mayRetry(const RetryFacts& facts) {
  if (!facts.reused || facts.answerStarted || facts.expired || !facts.bodyReplayable) {
    return false;
  }
  return facts.nothingWritten || facts.idempotent;
}

bool isIdempotent(std::string_view method, const HeaderMap& headers) {
  // Methods are compared case-sensitively, so "get" does not count as GET.
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE" ||
         headers.contains("Idempotency-Key") || headers.contains("X-Idempotency-Key");
}

}  // namespace waygate::client
