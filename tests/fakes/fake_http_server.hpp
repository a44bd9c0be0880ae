// An HTTP/1.1 origin on 127.0.0.1:<ephemeral>, on its own thread, for tests. Handlers per path
// say how to answer (see FakeResponse: status, headers, gzip, large, endless or slow bodies,
// redirects, resets, malformed heads, silence); every request is recorded as it arrived. With
// `tls`, it serves HTTPS with a certificate of the test authority (TestCertificates).
#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_http.hpp"
#include "fakes/fake_loop.hpp"
#include "fakes/loopback_listener.hpp"

namespace waygate::fakes {

class FakeHttpServer {
 public:
  struct Options {
    bool tls = false;
    // Names the TLS certificate is valid for.
    std::vector<std::string> certificateNames = {"localhost", "127.0.0.1"};
    // The loopback address to listen on ("::1" for IPv6).
    std::string bindAddress = "127.0.0.1";
    // Answers "Expect: 100-continue" with "100 Continue" before reading the body.
    bool sendsContinue = true;
    // Answers as soon as a request's head is in, then reads nothing more from the connection
    // (the request's body stays unread) and keeps it open.
    bool answersBeforeBody = false;
  };
  using Handler = std::function<FakeResponse(const FakeRequest&)>;

  FakeHttpServer();
  explicit FakeHttpServer(Options options);
  ~FakeHttpServer();

  // Answers requests for this exact path (the target without its query).
  void route(const std::string& path, Handler handler);
  // Answers every path without a route; by default 404.
  void fallback(Handler handler);

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>/path" ("https" with TLS, "[::1]" on IPv6); `host` replaces the
  // address.
  std::string url(std::string_view path = "/", std::string_view host = "") const;

  std::vector<FakeRequest> requests() const;
  std::size_t requestCount() const;
  // The last request; an empty one when there was none.
  FakeRequest lastRequest() const;
  std::size_t connections() const { return listener_.connections(); }
  // Connections accepted and not yet closed (by either side).
  std::size_t openConnections() const { return listener_.openConnections(); }
  // TLS handshakes that resumed an earlier session.
  std::size_t resumedHandshakes() const { return listener_.resumedHandshakes(); }
  // Body bytes the kernel has taken from the server so far (all answers together).
  std::uint64_t bodyBytesSent() const { return bodyBytesSent_; }

 private:
  template <typename Stream>
  boost::asio::awaitable<void> serve(Stream& stream);
  template <typename Stream>
  boost::asio::awaitable<bool> respond(Stream& stream, const FakeRequest& request,
                                       const FakeResponse& response);
  template <typename Stream>
  boost::asio::awaitable<bool> writeBody(Stream& stream, const FakeResponse& response,
                                         bool chunked);
  FakeResponse handle(const FakeRequest& request);

  FakeLoop loop_;
  LoopbackListener listener_;
  bool sendsContinue_;
  bool answersBeforeBody_;
  std::string address_;  // as it goes into a URL
  mutable std::mutex mu_;
  std::map<std::string, Handler> routes_;
  Handler fallback_;
  std::vector<FakeRequest> requests_;
  std::atomic<std::uint64_t> bodyBytesSent_{0};
};

}  // namespace waygate::fakes
