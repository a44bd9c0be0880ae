// Whether a request that failed on a connection is sent once more, on a new connection. The rule
// is Go's transport's: only a connection that had carried an earlier request may have been closed
// by its peer while idle (a new one that fails is the server's answer), only before any byte of
// the answer came, and only when sending the request again cannot do anything twice: nothing of it
// was written, or it is idempotent (GET, HEAD, OPTIONS, TRACE, or an Idempotency-Key) and its body
// can be sent again.
#pragma once

#include <string_view>

#include "base/header_map.hpp"

namespace waygate::client {

struct RetryFacts {
  bool reused = false;          // the connection had carried an earlier request
  bool answerStarted = false;   // some byte of the answer had arrived
  bool expired = false;         // the request's deadline struck
  bool nothingWritten = false;  // no byte of the request went out
  bool idempotent = false;      // see isIdempotent
  bool bodyReplayable = false;  // none, one held in memory, or a stream not read from yet
};

bool mayRetry(const RetryFacts& facts);

// GET, HEAD, OPTIONS and TRACE, or any request with an "Idempotency-Key" or
// "X-Idempotency-Key" field.
bool isIdempotent(std::string_view method, const HeaderMap& headers);

}  // namespace waygate::client
