/*
 * Bridges c-ares callbacks to coroutines on one io_context. lookup starts a query and waits on a
 * Lookup; c-ares names the sockets it needs through onSocketState, their watchers call process
 * when ready, and the timer calls process when a retry or time-out is due. onAnswer then fills the
 * Lookup and wakes the coroutine. c-ares holds raw pointers to this object, so it must stay in
 * place while the channel is open, and cancels posted for later look at alive_ first.
 */
#include "dns/ares_channel.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <boost/asio/post.hpp>
#include <mutex>

#include "base/wake_signal.hpp"

namespace waygate::dns {

namespace asio = boost::asio;

namespace {

constexpr int kEdnsPayloadSize = 1232;

// c-ares wants its library initialised before channels are made; call_once covers several worker
// loops opening their first channel at the same time.
void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

std::string addressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
              sizeof text);  // NOLINT: sockaddr API
  } else {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);  // NOLINT: sockaddr API
  }
  return text;
}

std::string serverText(const ares_addr_port_node& server) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(server.family, &server.addr, text, sizeof text);
  const int port = server.udp_port == 0 ? 53 : server.udp_port;
  return server.family == AF_INET6 ? fmt::format("[{}]:{}", text, port)
                                   : fmt::format("{}:{}", text, port);
}

std::string_view causeOf(int status) {
  switch (status) {
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
    case ARES_SUCCESS:  // an answer without addresses
      return "no such host";
    case ARES_ETIMEOUT:
      return "i/o timeout";
    case ARES_ECONNREFUSED:
      return "connection refused";
    case ARES_EBADRESP:
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
    case ARES_EFORMERR:
    case ARES_ENOTIMP:
      return "server misbehaving";
    case ARES_ECANCELLED:
    case ARES_EDESTRUCTION:
      return "operation was canceled";
    default:
      return ares_strerror(status);
  }
}

}  // namespace

// What a waiting lookup shares with the c-ares callback.
struct AresChannel::Lookup {
  explicit Lookup(asio::io_context& loop) : answered(loop.get_executor()) {}

  WakeSignal answered;
  int status = ARES_SUCCESS;
  std::vector<std::string> addresses;
};

Result<std::unique_ptr<AresChannel>> AresChannel::open(asio::io_context& loop,
                                                       const DnsSettings& settings) {
  std::unique_ptr<AresChannel> channel(new AresChannel(loop, settings));
  if (auto ok = channel->init(); !ok) {
    return Error{ok.error()};
  }
  return channel;
}

AresChannel::AresChannel(asio::io_context& loop, DnsSettings settings)
    : loop_(loop), settings_(std::move(settings)), timer_(loop) {}

AresChannel::~AresChannel() {
  // ares_destroy can still call onSocketState and onAnswer, which use this object and watchers_,
  // so it runs before the remaining watchers are stopped.
  if (channel_ != nullptr) {
    ares_destroy(channel_);  // fails pending lookups and closes the sockets
  }
  for (auto& [fd, watcher] : watchers_) {
    watcher->stop();
  }
}

Status AresChannel::init() {
  initLibrary();
  const ResolverOptions retries =
      settings_.options.value_or(ResolverOptions::load(settings_.resolvConf));
  ares_options options{};
  options.flags = ARES_FLAG_EDNS;
  options.ednspsz = kEdnsPayloadSize;
  options.timeout = static_cast<int>(retries.timeout.count());
  options.tries = retries.attempts;
  options.sock_state_cb = &AresChannel::onSocketState;
  // c-ares keeps this raw pointer for its callbacks, so the object must not move; the unique_ptr
  // from open and the deleted copy operations see to that.
  options.sock_state_cb_data = this;
  options.resolvconf_path = const_cast<char*>(settings_.resolvConf.c_str());  // NOLINT: C API
  const int mask = ARES_OPT_FLAGS | ARES_OPT_EDNSPSZ | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES |
                   ARES_OPT_SOCK_STATE_CB | ARES_OPT_RESOLVCONF;
  if (int status = ares_init_options(&channel_, &options, mask); status != ARES_SUCCESS) {
    channel_ = nullptr;
    return Error{fmt::format("dns resolver: {}", ares_strerror(status))};
  }
  return redirectServers();
}

// Every nameserver line of the configuration becomes the fixed server, so that the number of
// tries stays what the configuration asks for while no query leaves for another server. Without
// a fixed server the configuration's own servers stay.
Status AresChannel::redirectServers() {
  ares_addr_port_node* servers = nullptr;
  ares_get_servers_ports(channel_, &servers);
  int count = 0;
  for (ares_addr_port_node* server = servers; server != nullptr; server = server->next) {
    // Errors name the first configured server, even when the queries go to the fixed one.
    if (count++ == 0) {
      nameserver_ = serverText(*server);
    }
  }
  ares_free_data(servers);
  if (settings_.server.empty()) {
    return success();
  }
  std::string csv = settings_.server;
  for (int i = 1; i < count; ++i) {
    csv += "," + settings_.server;
  }
  if (nameserver_.empty()) {
    nameserver_ = settings_.server;
  }
  if (int status = ares_set_servers_ports_csv(channel_, csv.c_str()); status != ARES_SUCCESS) {
    return Error{fmt::format("dns resolver: invalid server address {}", settings_.server)};
  }
  return success();
}

std::string AresChannel::failure(const std::string& host, std::string_view cause) const {
  return fmt::format("lookup {} on {}: {}", host, nameserver_, cause);
}

asio::awaitable<Result<std::vector<std::string>>> AresChannel::lookup(std::string host,
                                                                      Deadline deadline) {
  // Shared with onAnswer, which may run after this coroutine has returned at its deadline and must
  // still find valid memory to write to.
  auto state = std::make_shared<Lookup>(loop_);
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  // The answer may come at once (hosts file, refused names): the callback then just marks it.
  ares_getaddrinfo(channel_, host.c_str(), nullptr, &hints, &AresChannel::onAnswer,
                   new std::shared_ptr<Lookup>(state));
  // The new query may be due sooner than the timer's present expiry, and when no socket becomes
  // ready only the timer moves retries and time-outs forward.
  scheduleTimeout();
  if (!co_await state->answered.waitUntil(deadline)) {
    co_return Error{failure(host, "i/o timeout")};
  }
  if (state->status != ARES_SUCCESS || state->addresses.empty()) {
    co_return Error{failure(host, causeOf(state->status))};
  }
  co_return std::move(state->addresses);
}

void AresChannel::onSocketState(void* data, ares_socket_t fd, int readable, int writable) noexcept {
  auto* channel = static_cast<AresChannel*>(data);
  try {
    channel->watch(fd, readable != 0, writable != 0);
  } catch (...) {
    channel->failPending();
  }
}

void AresChannel::onAnswer(void* arg, int status, int /*timeouts*/,
                           ares_addrinfo* answer) noexcept {
  // Takes back the heap-held reference made in lookup; c-ares answers each query once, so it is
  // freed once.
  std::unique_ptr<std::shared_ptr<Lookup>> holder(static_cast<std::shared_ptr<Lookup>*>(arg));
  Lookup& lookup = **holder;
  lookup.status = status;
  if (answer != nullptr) {
    for (ares_addrinfo_node* node = answer->nodes; node != nullptr; node = node->ai_next) {
      lookup.addresses.push_back(addressText(node->ai_addr));
    }
    ares_freeaddrinfo(answer);
  }
  lookup.answered.notify();
}

void AresChannel::watch(ares_socket_t fd, bool readable, bool writable) {
  // Neither direction wanted means c-ares is done with the socket. Dropping the watcher keeps a
  // later socket with the same number from meeting a stale one.
  if (!readable && !writable) {
    if (auto it = watchers_.find(fd); it != watchers_.end()) {
      it->second->stop();
      watchers_.erase(it);
    }
    return;
  }
  auto& watcher = watchers_[fd];
  if (!watcher) {
    boost::system::error_code ec;
    watcher = FdWatcher::create(
        loop_, fd,
        [this](int ready, bool isRead) {
          // The side that is not ready is passed as ARES_SOCKET_BAD: fd 7 readable becomes
          // process(7, ARES_SOCKET_BAD).
          process(isRead ? ready : ARES_SOCKET_BAD, isRead ? ARES_SOCKET_BAD : ready);
        },
        ec);
    if (!watcher) {
      watchers_.erase(fd);
      failPending();
      return;
    }
  }
  watcher->want(readable, writable);
}

// A socket the loop cannot watch would leave its lookups waiting for their time-out: they fail
// now instead. (c-ares is inside a call of its own here, so the cancel comes after it returns.)
void AresChannel::failPending() noexcept {
  try {
    // The handler may run after this object is gone, so it captures copies instead of this and
    // uses the channel only while alive_ still has its owner.
    asio::post(loop_, [alive = std::weak_ptr<char>(alive_), channel = channel_] {
      if (!alive.expired()) {
        ares_cancel(channel);
      }
    });
  } catch (...) {  // out of memory: the lookups end at their time-out
  }
}

void AresChannel::process(ares_socket_t readFd, ares_socket_t writeFd) {
  ares_process_fd(channel_, readFd, writeFd);
  scheduleTimeout();
}

void AresChannel::scheduleTimeout() {
  timeval wait{};
  if (ares_timeout(channel_, nullptr, &wait) == nullptr) {
    timer_.cancel();
    return;
  }
  // Rounded up to whole milliseconds: 1 s and 500 µs gives 1000 + 1499 / 1000 = 1001. Rounding
  // down could wake before c-ares sees the time-out as due.
  const auto delay = std::chrono::milliseconds(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
  timer_.expires_after(delay);
  timer_.async_wait([this](boost::system::error_code ec) {
    if (!ec) {
      process(ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }
  });
}

}  // namespace waygate::dns
