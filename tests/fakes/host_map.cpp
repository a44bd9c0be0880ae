/*
 * Resolves names from a table instead of DNS and opens connections to the result. Names are
 * lowercased both when stored and when looked up, so case does not matter, and mapping a name
 * again replaces its address.
 */
#include "fakes/host_map.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cctype>

namespace waygate::fakes {

namespace asio = boost::asio;

namespace {

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void HostMap::map(const std::string& name, const std::string& address) {
  std::lock_guard lock(mu_);
  names_[lower(name)] = address;
}

std::optional<asio::ip::address> HostMap::find(const std::string& host) const {
  // An unmapped host is parsed as it stands, which lets IP literals through. A mapped value must
  // itself be an IP literal: there is no second lookup.
  std::string text = host;
  {
    std::lock_guard lock(mu_);
    if (auto it = names_.find(lower(host)); it != names_.end()) {
      text = it->second;
    }
  }
  boost::system::error_code ec;
  auto address = asio::ip::make_address(text, ec);
  if (ec) {
    return std::nullopt;
  }
  return address;
}

asio::awaitable<boost::system::error_code> HostMap::connect(asio::ip::tcp::socket& socket,
                                                            const std::string& host,
                                                            std::uint16_t port) const {
  auto address = find(host);
  if (!address) {
    co_return asio::error::host_not_found;
  }
  auto [ec] = co_await socket.async_connect(asio::ip::tcp::endpoint(*address, port),
                                            asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

}  // namespace waygate::fakes
