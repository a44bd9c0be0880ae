// The c-ares channels of one worker loop, one per resolver configuration (in production there is
// exactly one). Created on the first lookup made on that loop; destroyed with the loop.
#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <vector>

#include "base/result.hpp"
#include "dns/ares_channel.hpp"
#include "dns/dns_settings.hpp"

namespace waygate::dns {

class AresService : public boost::asio::io_context::service {
 public:
  static boost::asio::io_context::id id;

  explicit AresService(boost::asio::io_context& loop);

  // The loop's channel for these settings, opened on first use.
  Result<AresChannel*> channel(const DnsSettings& settings);

 private:
  void shutdown() override;

  boost::asio::io_context& loop_;
  bool stopped_ = false;
  std::vector<std::unique_ptr<AresChannel>> channels_;
};

}  // namespace waygate::dns
