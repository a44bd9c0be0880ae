// An HTTP proxy on 127.0.0.1:<ephemeral>, on its own thread, for tests: CONNECT opens a tunnel,
// an absolute-URI request is forwarded to its origin. It records every request line and header
// it got, can demand Basic credentials (407 otherwise), and can refuse every tunnel. With `tls`
// it is an HTTPS proxy with a certificate of the test authority.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_http.hpp"
#include "fakes/fake_loop.hpp"
#include "fakes/host_map.hpp"
#include "fakes/loopback_listener.hpp"

namespace waygate::fakes {

class FakeConnectProxy {
 public:
  struct Seen {
    std::string requestLine;  // "CONNECT host:443 HTTP/1.1", "GET http://host/x HTTP/1.1"
    HeaderList headers;

    std::string header(std::string_view name) const;
  };

  struct Options {
    bool tls = false;
    // Names the TLS certificate is valid for.
    std::vector<std::string> certificateNames = {"localhost", "127.0.0.1"};
  };

  FakeConnectProxy();
  explicit FakeConnectProxy(Options options);
  ~FakeConnectProxy();

  std::uint16_t port() const;
  // "http://[userinfo@]127.0.0.1:<port>" ("https" with TLS); `host` replaces the address.
  std::string url(std::string_view userinfo = "", std::string_view host = "127.0.0.1") const;

  void requireCredentials(std::string user, std::string password);
  // Connections for `name` go to `address` (an IP literal).
  void mapHost(const std::string& name, const std::string& address) { hosts_.map(name, address); }
  // Answers every CONNECT with this status instead of opening the tunnel.
  void refuseTunnels(int status);

  std::vector<Seen> seen() const;

 private:
  template <typename Stream>
  boost::asio::awaitable<void> session(Stream& client);
  bool authorized(std::string_view credentials) const;

  FakeLoop loop_;
  LoopbackListener listener_;
  HostMap hosts_;
  mutable std::mutex mu_;
  std::optional<std::string> expectedCredentials_;
  int refuseStatus_ = 0;
  std::vector<Seen> seen_;
};

}  // namespace waygate::fakes
