#include "client/curl_multi.hpp"

#include <boost/asio/post.hpp>
#include <mutex>
#include <vector>

#include "client/idle_sweeper.hpp"

namespace waygate::client {

namespace asio = boost::asio;

asio::io_context::id CurlMulti::id;

namespace {

// Enough for the transfers one loop runs at once under load; a spare handle is a few KiB.
constexpr std::size_t kSpareHandles = 32;

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlMulti::CurlMulti(asio::io_context& loop)
    : asio::io_context::service(loop), loop_(loop), timer_(loop), handles_(kSpareHandles) {
  initLibrary();
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, long{CURLPIPE_NOTHING});
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  sweeper_ = std::make_unique<IdleSweeper>(*this, loop);
}

// Runs when the loop is destroyed, after every transfer is gone. The sweeper's and the spare
// handles go first: a share still attached to a handle refuses to be cleaned up.
CurlMulti::~CurlMulti() {
  sweeper_.reset();
  handles_.clear();
  curl_share_cleanup(share_);
}

void CurlMulti::setLimits(long perHost, long idle, std::chrono::seconds idleTimeout) {
  sweeper_->setIdleTimeout(idleTimeout);
  if (perHost != perHost_) {
    perHost_ = perHost;
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, perHost);
  }
  if (idle != idle_) {
    idle_ = idle;
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, idle);
  }
}

Status CurlMulti::add(CURL* easy, Observer* observer) {
  assert(onLoopThread());
  if (stopped_) {
    return Error{"event loop is shutting down"};
  }
  curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(observer));
  curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  if (CURLMcode code = curl_multi_add_handle(multi_, easy); code != CURLM_OK) {
    return Error{curl_multi_strerror(code)};
  }
  running_.insert(easy);
  return success();
}

void CurlMulti::remove(CURL* easy) {
  assert(onLoopThread());
  if (stopped_ || running_.erase(easy) == 0) {
    return;
  }
  curl_multi_remove_handle(multi_, easy);
}

void CurlMulti::pause(CURL* easy, int bits) {
  assert(onLoopThread());
  if (!stopped_ && running_.contains(easy)) {
    curl_easy_pause(easy, bits);
  }
}

// On the loop's thread, or while the loop is not running (a body dropped after run() returned).
bool CurlMulti::onLoopThread() const {
  return loop_.get_executor().running_in_this_thread() || loop_.stopped();
}

void CurlMulti::shutdown() {
  std::vector<CURL*> running(running_.begin(), running_.end());
  for (CURL* easy : running) {
    char* observer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &observer);
    remove(easy);
    if (observer != nullptr) {
      static_cast<Observer*>(static_cast<void*>(observer))
          ->onTransferDone(CURLE_ABORTED_BY_CALLBACK);
    }
  }
  stopped_ = true;
  curl_multi_cleanup(multi_);  // closes the pooled connections, telling onSocket
  multi_ = nullptr;
  for (auto& [fd, watcher] : watchers_) {
    watcher->stop();
  }
  watchers_.clear();
  timer_.cancel();
  sweeper_->stop();
}

int CurlMulti::onSocket(CURL* /*easy*/, curl_socket_t fd, int what, void* userp,
                        void* /*socketp*/) noexcept {
  static_cast<CurlMulti*>(userp)->watch(fd, what);
  return 0;
}

int CurlMulti::onTimer(CURLM* /*multi*/, long timeoutMs, void* userp) noexcept {
  static_cast<CurlMulti*>(userp)->setTimer(timeoutMs);
  return 0;
}

// REMOVE is not a close: curl may announce the same socket again (a paused transfer's socket
// comes back on unpause), and it closes its sockets itself.
void CurlMulti::watch(curl_socket_t fd, int what) {
  if (what == CURL_POLL_REMOVE) {
    if (auto it = watchers_.find(fd); it != watchers_.end()) {
      it->second->stop();
      watchers_.erase(it);
    }
    return;
  }
  auto& watcher = watchers_[fd];
  if (!watcher) {
    watcher = FdWatcher::create(loop_, fd, [this](int ready, bool readable) {
      act(ready, readable ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
    });
  }
  watcher->want((what & CURL_POLL_IN) != 0, (what & CURL_POLL_OUT) != 0);
}

// A zero time-out comes back through the loop as well: curl must not be called from its own
// callback. A cancelled time-out (-1) leaves the timer running; it finds nothing to do.
void CurlMulti::setTimer(long timeoutMs) {
  if (timeoutMs < 0) {
    wanted_.reset();
    return;
  }
  const auto when = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  wanted_ = when;
  if (timeoutMs == 0) {
    if (!timeoutPosted_) {
      timeoutPosted_ = true;
      asio::post(loop_, [this] {
        timeoutPosted_ = false;
        onTimeout();
      });
    }
    return;
  }
  if (!timerArmed_ || when < timer_.expiry()) {
    armTimer(when);
  }
}

void CurlMulti::armTimer(std::chrono::steady_clock::time_point when) {
  timerArmed_ = true;
  timer_.expires_at(when);  // a wait still pending ends as aborted; the new one takes over
  timer_.async_wait([this](boost::system::error_code ec) {
    if (ec) {
      return;
    }
    timerArmed_ = false;
    onTimeout();
  });
}

void CurlMulti::onTimeout() {
  if (stopped_ || !wanted_) {
    return;
  }
  if (*wanted_ > std::chrono::steady_clock::now()) {
    if (!timerArmed_) {
      armTimer(*wanted_);
    }
    return;
  }
  wanted_.reset();
  act(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMulti::act(curl_socket_t fd, int events) {
  int running = 0;
  curl_multi_socket_action(multi_, fd, events, &running);
  reportDone();
}

void CurlMulti::reportDone() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) {
      continue;
    }
    // The message dies with curl_multi_remove_handle: copy what is needed first.
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    char* observer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &observer);
    running_.erase(easy);
    curl_multi_remove_handle(multi_, easy);
    if (observer != nullptr) {
      static_cast<Observer*>(static_cast<void*>(observer))->onTransferDone(result);
    }
    if (!sweeper_->owns(easy)) {
      sweeper_->transferEnded();
    }
  }
}

}  // namespace waygate::client
