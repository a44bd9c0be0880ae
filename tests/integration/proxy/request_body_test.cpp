// Request bodies through the web proxy: a client that stops sending its body part-way does not hold
// the request (or the upstream connection) past the outbound client's deadline, nor one that
// sends a chunk line without end the process's memory.
#include <gtest/gtest.h>

#include <chrono>

#include "client/error_text.hpp"
#include "fakes/fake_http.hpp"
#include "support/raw_http.hpp"
#include "support/service_fixture.hpp"

namespace waygate::proxy {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRequest;
using fakes::FakeResponse;

TEST(ProxiedRequestBody, AClientThatStallsWhileUploadingIsCutAtTheDeadline) {
  testing::ServiceFixture service{[](service::Config& config) { config.outboundTimeout = 1s; }};
  fakes::FakeHttpServer origin;
  origin.fallback([](const FakeRequest& r) { return FakeResponse::text(200, r.body); });
  testing::RawConnection client(service.port(), 20s);
  const std::string target = "/api/proxy/" + origin.url("/upload");
  client.send("GET " + target + " HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n0123456789");
  const auto start = std::chrono::steady_clock::now();
  auto answer = client.read();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, R"({"error":"Get \")" + origin.url("/upload") + R"(\": )" +
                             std::string(client::kHeadTimeout) + "\"}");
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 6s);
  EXPECT_TRUE(client.closedByPeer());  // the rest of the body will never be read
  EXPECT_EQ(origin.requestCount(), 0u);
}

// A chunk-size line without end is no body data: it is bounded on its own, and the client gets
// a 400 instead of a process that grows while the line goes on.
TEST(ProxiedRequestBody, AChunkLineWithoutEndIs400) {
  testing::ServiceFixture service;
  fakes::FakeHttpServer origin;
  origin.fallback([](const FakeRequest& r) { return FakeResponse::text(200, r.body); });
  testing::RawConnection client(service.port(), 5s);
  client.send("GET /api/proxy/" + origin.url("/upload") +
              " HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n1;a=" +
              std::string(256 * 1024, 'a'));
  auto answer = client.read();
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, "400 Bad Request");
  EXPECT_TRUE(client.closedByPeer());
}

}  // namespace
}  // namespace waygate::proxy
