// A SOCKS5 proxy (RFC 1928, CONNECT only) on 127.0.0.1:<ephemeral>, on its own thread, for tests.
// With credentials set it accepts only the user-name/password method (RFC 1929) and those
// credentials. It records the targets as the client named them (a host name stays a name).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_loop.hpp"
#include "fakes/host_map.hpp"

namespace waygate::fakes {

class FakeSocks5Proxy {
 public:
  FakeSocks5Proxy();
  ~FakeSocks5Proxy();

  std::uint16_t port() const;
  // "<scheme>://[userinfo@]127.0.0.1:<port>".
  std::string url(std::string_view scheme = "socks5", std::string_view userinfo = "") const;

  void requireCredentials(std::string user, std::string password);
  void mapHost(const std::string& name, const std::string& address) { hosts_.map(name, address); }

  // "host:port" of every CONNECT, in order.
  std::vector<std::string> targets() const;
  // User name and password of every user/password negotiation, in order.
  std::vector<std::pair<std::string, std::string>> credentialsSeen() const;

 private:
  boost::asio::awaitable<void> acceptLoop();
  boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket client);
  boost::asio::awaitable<bool> negotiate(boost::asio::ip::tcp::socket& client);
  boost::asio::awaitable<bool> authenticate(boost::asio::ip::tcp::socket& client);

  FakeLoop loop_;
  boost::asio::ip::tcp::acceptor acceptor_;
  HostMap hosts_;
  mutable std::mutex mu_;
  std::optional<std::pair<std::string, std::string>> credentials_;
  std::vector<std::string> targets_;
  std::vector<std::pair<std::string, std::string>> credentialsSeen_;
};

}  // namespace waygate::fakes
