#include "dns/dns_resolver.hpp"

#include <boost/asio/this_coro.hpp>

#include "dns/ares_service.hpp"
#include "dns/event_loop.hpp"

namespace waygate::dns {
namespace {

namespace asio = boost::asio;

class StubResolver final : public DnsResolver {
 public:
  explicit StubResolver(DnsSettings settings) : settings_(std::move(settings)) {}

  asio::awaitable<Result<std::vector<std::string>>> LookupHost(std::string host,
                                                               Deadline deadline) const override {
    asio::io_context* loop = eventLoopOf(co_await asio::this_coro::executor);
    if (loop == nullptr) {
      co_return Error{"dns resolver: not running on an io_context"};
    }
    // use_service creates the AresService on the loop's first lookup and returns the same one
    // afterwards.
    auto channel = asio::use_service<AresService>(*loop).channel(settings_);
    if (!channel) {
      co_return Error{channel.error()};
    }
    co_return co_await (*channel)->lookup(std::move(host), deadline);
  }

 private:
  DnsSettings settings_;
};

}  // namespace

std::shared_ptr<const DnsResolver> createDNSResolver(DnsSettings settings) {
  return std::make_shared<StubResolver>(std::move(settings));
}

}  // namespace waygate::dns
