#include "fakes/fake_http.hpp"

#include "base/header_map.hpp"
#include "fakes/content_encoding.hpp"

namespace waygate::fakes {

std::string FakeRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (equalsIgnoreCase(field, name)) {
      return value;
    }
  }
  return {};
}

bool FakeRequest::hasHeader(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (equalsIgnoreCase(field, name)) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> FakeRequest::headerValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [field, value] : headers) {
    if (equalsIgnoreCase(field, name)) {
      values.push_back(value);
    }
  }
  return values;
}

std::string FakeRequest::path() const {
  return target.substr(0, target.find('?'));
}

FakeResponse FakeResponse::text(int status, std::string body) {
  FakeResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  response.body = std::move(body);
  return response;
}

FakeResponse FakeResponse::trickle(std::size_t pieces, std::size_t size,
                                   std::chrono::milliseconds apart) {
  FakeResponse response;
  response.generatedBytes = pieces * size;
  response.writeSize = size;
  response.writeDelay = apart;
  return response;
}

FakeResponse FakeResponse::redirect(int status, std::string location) {
  FakeResponse response;
  response.status = status;
  response.headers = {{"Location", std::move(location)}};
  response.body = "moved";
  return response;
}

FakeResponse FakeResponse::gzip(const std::string& plain) {
  FakeResponse response;
  response.headers = {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}};
  response.body = gzipCompress(plain);
  return response;
}

// A sequence that shows a lost, repeated or reordered byte: it does not repeat every 256.
char patternByte(std::uint64_t offset) {
  return static_cast<char>((offset * 7 + offset / 251) & 0xff);
}

std::string patternBytes(std::uint64_t offset, std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = patternByte(offset + i);
  }
  return out;
}

std::string gzipCompress(const std::string& plain) {
  return encodeContent("gzip", plain);
}

}  // namespace waygate::fakes
