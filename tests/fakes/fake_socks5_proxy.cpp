/*
 * Takes SOCKS5 clients through greeting, optional password check and CONNECT, then relays bytes
 * between client and target. The accept loop starts one session coroutine per client, and a
 * session ends at the first step that fails, which closes its socket. Targets are resolved through
 * hosts_, not DNS. Credentials and the recorded lists are shared with the test's thread under mu_,
 * which is held for short blocks and never across a co_await.
 */
#include "fakes/fake_socks5_proxy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "fakes/relay.hpp"

namespace waygate::fakes {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr unsigned char kVersion = 5;
constexpr unsigned char kNoAuth = 0x00;
constexpr unsigned char kUserPassword = 0x02;
constexpr unsigned char kNoAcceptable = 0xff;

// Reads exactly `size` bytes; empty on failure.
asio::awaitable<std::string> readBytes(tcp::socket& socket, std::size_t size) {
  // A size of 0 also gives an empty string, so callers cannot tell an empty field from a failed
  // read.
  std::string data(size, '\0');
  auto [ec, n] = co_await asio::async_read(socket, asio::buffer(data), kAwait);
  co_return ec ? std::string() : data;
}

// Takes the data by value so that it lives in the coroutine's frame until the write is done.
asio::awaitable<bool> writeBytes(tcp::socket& socket, std::string data) {
  auto [ec, n] = co_await asio::async_write(socket, asio::buffer(data), kAwait);
  co_return !ec;
}

std::string reply(unsigned char code) {
  return std::string{static_cast<char>(kVersion), static_cast<char>(code), 0, 1, 0, 0, 0, 0, 0, 0};
}

asio::awaitable<std::string> readLengthPrefixed(tcp::socket& socket) {
  std::string length = co_await readBytes(socket, 1);
  if (length.empty()) {
    co_return std::string();
  }
  // The cast keeps lengths above 127 positive where char is signed: byte 200 would otherwise be
  // -56.
  co_return co_await readBytes(socket, static_cast<unsigned char>(length[0]));
}

}  // namespace

// The acceptor is bound and listening before the loop is spawned, so port() is valid and clients
// can connect as soon as the constructor returns.
FakeSocks5Proxy::FakeSocks5Proxy()
    : acceptor_(loop_.context(), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  asio::co_spawn(loop_.context(), acceptLoop(), asio::detached);
}

// Joins the thread first, because sessions still use the mutex, the host map and the lists.
FakeSocks5Proxy::~FakeSocks5Proxy() {
  loop_.stop();
}

std::uint16_t FakeSocks5Proxy::port() const {
  return acceptor_.local_endpoint().port();
}

std::string FakeSocks5Proxy::url(std::string_view scheme, std::string_view userinfo) const {
  return fmt::format("{}://{}{}127.0.0.1:{}", scheme, userinfo, userinfo.empty() ? "" : "@",
                     port());
}

void FakeSocks5Proxy::requireCredentials(std::string user, std::string password) {
  std::lock_guard lock(mu_);
  credentials_ = std::make_pair(std::move(user), std::move(password));
}

std::vector<std::string> FakeSocks5Proxy::targets() const {
  std::lock_guard lock(mu_);
  return targets_;
}

std::vector<std::pair<std::string, std::string>> FakeSocks5Proxy::credentialsSeen() const {
  std::lock_guard lock(mu_);
  return credentialsSeen_;
}

asio::awaitable<void> FakeSocks5Proxy::acceptLoop() {
  while (true) {
    auto [ec, socket] = co_await acceptor_.async_accept(kAwait);
    // Only a cancelled accept ends the loop; after other errors it goes on accepting.
    if (ec == asio::error::operation_aborted) {
      co_return;
    }
    if (!ec) {
      asio::co_spawn(acceptor_.get_executor(), session(std::move(socket)), asio::detached);
    }
  }
}

// The greeting: the client lists its methods, the proxy picks one.
asio::awaitable<bool> FakeSocks5Proxy::negotiate(tcp::socket& client) {
  std::string greeting = co_await readBytes(client, 2);
  if (greeting.size() != 2 || greeting[0] != kVersion) {
    co_return false;
  }
  std::string methods = co_await readBytes(client, static_cast<unsigned char>(greeting[1]));
  bool needsCredentials = false;
  {
    std::lock_guard lock(mu_);
    needsCredentials = credentials_.has_value();
  }
  // Exactly one method is acceptable at a time. With credentials set, a client offering only "no
  // authentication" is sent 5, 0xff before the session ends.
  const char wanted = static_cast<char>(needsCredentials ? kUserPassword : kNoAuth);
  const bool offered = std::find(methods.begin(), methods.end(), wanted) != methods.end();
  const char chosen = offered ? wanted : static_cast<char>(kNoAcceptable);
  std::string choice{static_cast<char>(kVersion), chosen};
  if (!co_await writeBytes(client, std::move(choice)) || !offered) {
    co_return false;
  }
  if (!needsCredentials) {
    co_return true;
  }
  co_return co_await authenticate(client);
}

asio::awaitable<bool> FakeSocks5Proxy::authenticate(tcp::socket& client) {
  std::string version = co_await readBytes(client, 1);
  // The password exchange has its own version number, 1, unlike the 5 of the greeting.
  if (version != std::string(1, '\x01')) {
    co_return false;
  }
  std::string user = co_await readLengthPrefixed(client);
  std::string password = co_await readLengthPrefixed(client);
  bool accepted = false;
  {
    std::lock_guard lock(mu_);
    // Recorded before the verdict, so rejected attempts are listed too.
    credentialsSeen_.emplace_back(user, password);
    accepted = credentials_ && credentials_->first == user && credentials_->second == password;
  }
  std::string status{1, static_cast<char>(accepted ? 0 : 1)};
  const bool sent = co_await writeBytes(client, std::move(status));
  co_return sent&& accepted;
}

asio::awaitable<void> FakeSocks5Proxy::session(tcp::socket client) {
  if (!co_await negotiate(client)) {
    co_return;
  }
  std::string request = co_await readBytes(client, 4);
  // The four bytes are version, command, reserved and address type; command 1 is CONNECT. A short
  // read is answered in the same way.
  if (request.size() != 4 || request[1] != 1) {
    co_await writeBytes(client, reply(7));  // command not supported
    co_return;
  }
  std::string host;
  // Type 1 carries 4 address bytes and type 4 carries 16. Other types are read as a
  // length-prefixed name, which is kept unresolved for the record.
  if (request[3] == 1 || request[3] == 4) {
    std::string raw = co_await readBytes(client, request[3] == 1 ? 4 : 16);
    if (raw.empty()) {
      co_return;
    }
    if (raw.size() == 4) {
      asio::ip::address_v4::bytes_type bytes{};
      std::copy(raw.begin(), raw.end(), bytes.begin());
      host = asio::ip::make_address_v4(bytes).to_string();
    } else {
      asio::ip::address_v6::bytes_type bytes{};
      std::copy(raw.begin(), raw.end(), bytes.begin());
      host = asio::ip::make_address_v6(bytes).to_string();
    }
  } else {
    host = co_await readLengthPrefixed(client);
  }
  std::string portBytes = co_await readBytes(client, 2);
  if (portBytes.size() != 2) {
    co_return;
  }
  // The port is in network byte order: bytes 1 and 187 give (1 << 8) | 187 = 443. The unsigned
  // casts prevent sign extension.
  const auto port = static_cast<std::uint16_t>((static_cast<unsigned char>(portBytes[0]) << 8) |
                                               static_cast<unsigned char>(portBytes[1]));
  {
    // Recorded before connecting, so targets that cannot be reached are listed as well.
    std::lock_guard lock(mu_);
    targets_.push_back(fmt::format("{}:{}", host, port));
  }
  tcp::socket server(client.get_executor());
  if (auto ec = co_await hosts_.connect(server, host, port); ec) {
    // Code 4 (host unreachable) marks a name the map does not know; other connect errors are
    // reported as 5 (connection refused).
    co_await writeBytes(client, reply(ec == asio::error::host_not_found ? 4 : 5));
    co_return;
  }
  // The success reply must precede relayed bytes, since the client reads it before it treats the
  // connection as a tunnel.
  if (co_await writeBytes(client, reply(0))) {
    co_await relay(client, server);
  }
}

}  // namespace waygate::fakes
