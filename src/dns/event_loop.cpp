/*
 * Recovers the io_context behind a type-erased executor by testing for one concrete executor type
 * after another; a type that matches none of them gives nullptr.
 */
#include "dns/event_loop.hpp"

#include <boost/asio/strand.hpp>

namespace waygate::dns {

namespace asio = boost::asio;

asio::io_context* eventLoopOf(const asio::any_io_executor& executor) {
  using Plain = asio::io_context::executor_type;
  using Tracked =
      decltype(asio::require(std::declval<Plain>(), asio::execution::outstanding_work.tracked));
  if (const auto* plain = executor.target<Plain>()) {
    return &plain->context();
  }
  // target matches the exact type only, so the work-tracking variant needs its own test.
  if (const auto* tracked = executor.target<Tracked>()) {
    return &tracked->context();
  }
  if (const auto* strand = executor.target<asio::strand<Plain>>()) {
    return &strand->get_inner_executor().context();
  }
  return nullptr;
}

}  // namespace waygate::dns
