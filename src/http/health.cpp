/*
 * Answers health requests with one JSON text, built on the first call and reused afterwards.
 */
#include "http/health.hpp"

#include "http/json_writer.hpp"

namespace waygate::http {

boost::asio::awaitable<void> handleHealth(Context& context) {
  static const std::string body = jsonObject("status", "healthy");
  context.renderJson(200, body);
  co_return;
}

}  // namespace waygate::http
