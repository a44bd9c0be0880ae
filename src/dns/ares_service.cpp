/*
 * Keeps one channel per distinct DnsSettings for its io_context, opened by channel on first use;
 * after shutdown, channel returns an error.
 */
#include "dns/ares_service.hpp"

namespace waygate::dns {

boost::asio::io_context::id AresService::id;

AresService::AresService(boost::asio::io_context& loop)
    : boost::asio::io_context::service(loop), loop_(loop) {}

Result<AresChannel*> AresService::channel(const DnsSettings& settings) {
  if (stopped_) {
    return Error{"dns resolver: event loop is shutting down"};
  }
  for (auto& channel : channels_) {
    if (channel->settings() == settings) {
      // Still owned by channels_: the pointer holds until shutdown, and growth of the vector does
      // not move the channel.
      return channel.get();
    }
  }
  auto opened = AresChannel::open(loop_, settings);
  if (!opened) {
    return Error{opened.error()};
  }
  channels_.push_back(std::move(opened.value()));
  return channels_.back().get();
}

void AresService::shutdown() {
  stopped_ = true;
  channels_.clear();
}

}  // namespace waygate::dns
