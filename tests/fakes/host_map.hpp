// Where a fake proxy connects for a host name: test names (origin.test, ...) mapped to loopback
// addresses. IP literals go where they say; unknown names cannot be reached.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace waygate::fakes {

class HostMap {
 public:
  void map(const std::string& name, const std::string& address);
  // The address for `host`, or nothing when it is neither mapped nor an IP literal.
  std::optional<boost::asio::ip::address> find(const std::string& host) const;
  // Connects to host:port; an error leaves the socket closed.
  boost::asio::awaitable<boost::system::error_code> connect(boost::asio::ip::tcp::socket& socket,
                                                            const std::string& host,
                                                            std::uint16_t port) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> names_;
};

}  // namespace waygate::fakes
