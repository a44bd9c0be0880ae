#include "fakes/fake_connect_proxy.hpp"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>

#include "base/header_map.hpp"
#include "client/request_head.hpp"
#include "fakes/relay.hpp"

namespace waygate::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
using Request = beast::http::request<beast::http::string_body>;

template <typename Stream>
asio::awaitable<void> answer(Stream& stream, int status, std::string_view extra = "") {
  const std::string text =
      fmt::format("HTTP/1.1 {} {}\r\n{}Content-Length: 0\r\n\r\n", status,
                  beast::http::obsolete_reason(static_cast<beast::http::status>(status)), extra);
  co_await asio::async_write(stream, asio::buffer(text), kAwait);
}

// "host:port" or "[v6]:port".
std::pair<std::string, std::uint16_t> splitHostPort(std::string_view target) {
  const auto colon = target.rfind(':');
  if (colon == std::string_view::npos) {
    return {std::string(target), 443};
  }
  std::string host(target.substr(0, colon));
  if (host.size() > 2 && host.front() == '[') {
    host = host.substr(1, host.size() - 2);
  }
  return {host, static_cast<std::uint16_t>(std::stoi(std::string(target.substr(colon + 1))))};
}

template <typename Stream>
asio::awaitable<void> tunnel(Stream& client, const HostMap& hosts, std::string_view target,
                             beast::flat_buffer& buffer) {
  auto [host, port] = splitHostPort(target);
  tcp::socket server(client.get_executor());
  if (auto ec = co_await hosts.connect(server, host, port); ec) {
    co_await answer(client, 502);
    co_return;
  }
  std::string_view established = "HTTP/1.1 200 Connection established\r\n\r\n";
  if (auto [ec, n] = co_await asio::async_write(client, asio::buffer(established), kAwait); ec) {
    co_return;
  }
  const auto pending = buffer.data();
  co_await relay(client, server,
                 std::string_view(static_cast<const char*>(pending.data()), pending.size()));
}

// Sends an absolute-URI request on to its origin and its answer back; false ends the session.
template <typename Stream>
asio::awaitable<bool> forward(Stream& client, const HostMap& hosts, Request request) {
  auto url = boost::urls::parse_uri(request.target());
  if (!url) {
    co_await answer(client, 400);
    co_return false;
  }
  const std::string host = url->host_type() == boost::urls::host_type::ipv6
                               ? std::string(url->encoded_host_address())
                               : url->host();
  const std::uint16_t port = url->has_port() ? url->port_number() : std::uint16_t{80};
  tcp::socket server(client.get_executor());
  if (auto ec = co_await hosts.connect(server, host, port); ec) {
    co_await answer(client, 502);
    co_return false;
  }
  request.target(url->encoded_target().empty() ? "/" : std::string(url->encoded_target()));
  request.erase(beast::http::field::proxy_authorization);
  request.erase("Proxy-Connection");
  if (auto [ec, n] = co_await beast::http::async_write(server, request, kAwait); ec) {
    co_return false;
  }
  beast::flat_buffer buffer;
  beast::http::response_parser<beast::http::string_body> parser;
  parser.body_limit(std::uint64_t{1} << 32);
  if (auto [ec, n] = co_await beast::http::async_read(server, buffer, parser, kAwait); ec) {
    co_await answer(client, 502);
    co_return false;
  }
  auto response = parser.release();
  const bool keepAlive = response.keep_alive();
  auto [ec, n] = co_await beast::http::async_write(client, response, kAwait);
  co_return !ec && keepAlive;
}

}  // namespace

std::string FakeConnectProxy::Seen::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (equalsIgnoreCase(field, name)) {
      return value;
    }
  }
  return {};
}

FakeConnectProxy::FakeConnectProxy() : FakeConnectProxy(Options()) {}

FakeConnectProxy::FakeConnectProxy(Options options)
    : listener_(loop_.context(), {options.tls, options.certificateNames, "127.0.0.1"}) {
  listener_.start([this](auto& client) { return session(client); });
}

FakeConnectProxy::~FakeConnectProxy() {
  loop_.stop();
}

std::uint16_t FakeConnectProxy::port() const {
  return listener_.port();
}

std::string FakeConnectProxy::url(std::string_view userinfo, std::string_view host) const {
  return fmt::format("{}://{}{}{}:{}", listener_.scheme(), userinfo, userinfo.empty() ? "" : "@",
                     host, port());
}

void FakeConnectProxy::requireCredentials(std::string user, std::string password) {
  std::lock_guard lock(mu_);
  expectedCredentials_ = client::basicAuthorization(user, password);
}

void FakeConnectProxy::refuseTunnels(int status) {
  std::lock_guard lock(mu_);
  refuseStatus_ = status;
}

std::vector<FakeConnectProxy::Seen> FakeConnectProxy::seen() const {
  std::lock_guard lock(mu_);
  return seen_;
}

bool FakeConnectProxy::authorized(std::string_view credentials) const {
  std::lock_guard lock(mu_);
  return !expectedCredentials_ || *expectedCredentials_ == credentials;
}

template <typename Stream>
asio::awaitable<void> FakeConnectProxy::session(Stream& client) {
  beast::flat_buffer buffer;
  while (true) {
    beast::http::request_parser<beast::http::string_body> parser;
    parser.body_limit(std::uint64_t{1} << 32);
    if (auto [ec, n] = co_await beast::http::async_read(client, buffer, parser, kAwait); ec) {
      co_return;
    }
    Request request = parser.release();
    Seen seen;
    seen.requestLine =
        fmt::format("{} {} HTTP/{}.{}", std::string(request.method_string()),
                    std::string(request.target()), request.version() / 10, request.version() % 10);
    for (const auto& field : request) {
      seen.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    int refuse = 0;
    {
      std::lock_guard lock(mu_);
      seen_.push_back(seen);
      refuse = refuseStatus_;
    }
    if (!authorized(request[beast::http::field::proxy_authorization])) {
      co_await answer(client, 407, "Proxy-Authenticate: Basic realm=\"fake\"\r\n");
      continue;
    }
    if (request.method() == beast::http::verb::connect) {
      if (refuse != 0) {
        co_await answer(client, refuse);
        co_return;
      }
      co_await tunnel(client, hosts_, request.target(), buffer);
      co_return;
    }
    if (!co_await forward(client, hosts_, std::move(request))) {
      co_return;
    }
  }
}

}  // namespace waygate::fakes
