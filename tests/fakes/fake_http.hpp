// What a fake HTTP server saw and what it is told to answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace waygate::fakes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as it arrived: the request line, header fields in order and as spelled, the body.
struct FakeRequest {
  std::string method;
  std::string target;
  std::string requestLine;  // "GET /x?y HTTP/1.1"
  HeaderList headers;
  std::string body;
  // The place of the request on its connection: 1 for the first.
  std::size_t onConnection = 0;

  // The first value of a field (names compare case-insensitively), "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  std::vector<std::string> headerValues(std::string_view name) const;
  // The target without its query.
  std::string path() const;
};

// How to answer. By default a Content-Length-framed body; the other fields make the fake
// misbehave in the ways a test needs.
struct FakeResponse {
  int status = 200;
  std::string reason;  // empty: the standard phrase
  HeaderList headers;
  std::string body;
  bool chunked = false;
  // A body of this many pattern bytes (see patternBytes) instead of `body`.
  std::uint64_t generatedBytes = 0;
  // A generated, chunked body that never ends.
  bool endless = false;
  std::size_t writeSize = 64 * 1024;
  std::chrono::milliseconds writeDelay{0};
  // Resets the connection (RST) once this many body bytes are out.
  std::optional<std::uint64_t> resetAfter;
  // Written verbatim instead of an answer; the connection is closed after it.
  std::string raw;
  // Never answers and keeps the connection open.
  bool silent = false;
  // Closes the connection without answering.
  bool hangUp = false;
  // Waits this long before answering.
  std::chrono::milliseconds delay{0};
  // Closes the connection after the answer, with "Connection: close".
  bool close = false;
  // Closes the connection a moment after the answer without announcing it, as a server whose
  // keep-alive time-out is short does.
  bool closeQuietly = false;

  static FakeResponse text(int status, std::string body);
  static FakeResponse redirect(int status, std::string location);
  // The body gzip-compressed, with "Content-Encoding: gzip".
  static FakeResponse gzip(const std::string& plain);
};

// Byte `offset` of every generated body, and a run of them.
char patternByte(std::uint64_t offset);
std::string patternBytes(std::uint64_t offset, std::size_t size);

std::string gzipCompress(const std::string& plain);

}  // namespace waygate::fakes
