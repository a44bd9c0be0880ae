// One c-ares channel on one worker loop: an in-process stub resolver that follows the machine's
// resolver configuration (hosts file and DNS in the name-service switch order, search list,
// ndots, EDNS0, RFC 6724 ordering of the answers) but sends every query to one fixed server, or
// to the configuration's own servers when the settings name none.
// Its sockets and timer are driven by the loop; nothing blocks.
#pragma once

#include <ares.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "dns/deadline.hpp"
#include "dns/dns_settings.hpp"
#include "dns/fd_watcher.hpp"

namespace waygate::dns {

class AresChannel {
 public:
  static Result<std::unique_ptr<AresChannel>> open(boost::asio::io_context& loop,
                                                   const DnsSettings& settings);
  ~AresChannel();
  AresChannel(const AresChannel&) = delete;
  AresChannel& operator=(const AresChannel&) = delete;

  // The IPv4 and IPv6 addresses of `host` as texts, in preference order. Errors name the host
  // and the configured nameserver: "lookup x.test on 10.0.0.53:53: no such host".
  boost::asio::awaitable<Result<std::vector<std::string>>> lookup(std::string host,
                                                                  Deadline deadline);

  const DnsSettings& settings() const { return settings_; }

 private:
  struct Lookup;

  AresChannel(boost::asio::io_context& loop, DnsSettings settings);
  Status init();
  Status redirectServers();
  std::string failure(const std::string& host, std::string_view cause) const;

  static void onSocketState(void* data, ares_socket_t fd, int readable, int writable) noexcept;
  static void onAnswer(void* arg, int status, int timeouts, ares_addrinfo* answer) noexcept;
  void watch(ares_socket_t fd, bool readable, bool writable);
  void process(ares_socket_t readFd, ares_socket_t writeFd);
  void scheduleTimeout();
  void failPending() noexcept;

  boost::asio::io_context& loop_;
  DnsSettings settings_;
  ares_channel channel_ = nullptr;
  std::string nameserver_;
  boost::asio::steady_timer timer_;
  std::unordered_map<ares_socket_t, std::shared_ptr<FdWatcher>> watchers_;
  // Tells work posted for later whether the channel still exists.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace waygate::dns
