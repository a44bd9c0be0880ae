#include "client/idle_sweeper.hpp"

namespace waygate::client {

namespace {

constexpr std::chrono::seconds kMargin{1};

// The sweep transfer is refused its socket: it only makes libcurl look at the pool first.
curl_socket_t noSocket(void* /*clientp*/, curlsocktype /*purpose*/,
                       curl_sockaddr* /*address*/) noexcept {
  return CURL_SOCKET_BAD;
}

}  // namespace

IdleSweeper::IdleSweeper(CurlMulti& multi, boost::asio::io_context& loop)
    : multi_(multi), timer_(loop) {
  easy_.set(CURLOPT_URL, "http://127.0.0.1:9/");
  easy_.set(CURLOPT_PROTOCOLS_STR, "http");
  easy_.set(CURLOPT_NOSIGNAL, 1L);
  easy_.set(CURLOPT_PROXY, "");
  easy_.set(CURLOPT_OPENSOCKETFUNCTION, &noSocket);
}

void IdleSweeper::transferEnded() {
  lastEnd_ = std::chrono::steady_clock::now();
  if (!armed_) {
    armFor(lastEnd_ + idleTimeout_ + kMargin);
  }
}

void IdleSweeper::armFor(std::chrono::steady_clock::time_point when) {
  armed_ = true;
  timer_.expires_at(when);
  timer_.async_wait([this](boost::system::error_code ec) {
    armed_ = false;
    if (ec) {
      return;
    }
    sweep();
    // Connections used since the timer was set are younger: look again once they may be old.
    const auto next = lastEnd_ + idleTimeout_ + kMargin;
    if (next > std::chrono::steady_clock::now()) {
      armFor(next);
    }
  });
}

void IdleSweeper::sweep() {
  if (sweeping_) {
    return;
  }
  easy_.set(CURLOPT_MAXAGE_CONN, static_cast<long>(idleTimeout_.count()));
  sweeping_ = multi_.add(easy_.get(), this).ok();
}

void IdleSweeper::onTransferDone(CURLcode /*result*/) noexcept {
  sweeping_ = false;
}

}  // namespace waygate::client
