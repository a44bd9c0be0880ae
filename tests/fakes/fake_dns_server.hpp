// A DNS server on UDP 127.0.0.1:<ephemeral> for tests. It answers A and AAAA questions from a
// table (NXDOMAIN for names it does not know), or stays silent, or answers with a malformed
// message; it counts the questions it got per name.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_loop.hpp"

namespace waygate::fakes {

class FakeDnsServer {
 public:
  enum class Mode { answer, silent, garbage };

  FakeDnsServer();
  ~FakeDnsServer();

  // "127.0.0.1:port", as service::Config::dnsServer takes it.
  std::string address() const;

  // The addresses of a name (IPv4 texts answer A questions, IPv6 texts AAAA). Case-insensitive.
  void setAddresses(const std::string& name, std::vector<std::string> addresses);
  void setMode(Mode mode);

  // Questions asked about the name, of any type.
  int queries(const std::string& name) const;
  int totalQueries() const;

 private:
  boost::asio::awaitable<void> serve();
  std::string reply(std::string_view query);

  FakeLoop loop_;
  boost::asio::ip::udp::socket socket_;
  mutable std::mutex mu_;
  Mode mode_ = Mode::answer;
  std::map<std::string, std::vector<std::string>> names_;
  std::map<std::string, int> queries_;
};

}  // namespace waygate::fakes
