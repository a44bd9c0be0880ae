/*
 * Carries one HTTP exchange over a libcurl easy handle in a worker loop's multi. start() sets the
 * options, adds the handle and arms the deadline; after that curl's callbacks store what arrives
 * in the object's fields and wake the caller. awaitHead() and nextChunk() are loops that test
 * those fields, wait on signal_ and test again, so a wake-up with nobody waiting loses nothing.
 * They also read a streamed request body, which therefore advances only while one of them runs.
 * ended_ says that the transfer is over and its handle out of the multi.
 */
#include "client/curl_transfer.hpp"

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstring>

#include "client/curl_failure.hpp"
#include "client/error_text.hpp"

namespace waygate::client {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kUploadStep = std::size_t{64} * 1024;

// curl_easy_setopt() is variadic and reads numeric options as long, so the count has to be passed
// as exactly that type.
long seconds(std::chrono::seconds value) {
  return static_cast<long>(value.count());
}

}  // namespace

Result<std::shared_ptr<CurlTransfer>> CurlTransfer::start(CurlMulti& multi,
                                                          const Transport& transport,
                                                          TransferRequest request,
                                                          Deadline deadline) {
  std::shared_ptr<CurlTransfer> transfer(
      new CurlTransfer(multi, std::move(request), deadline, transport));
  if (auto ok = transfer->configure(transport); !ok) {
    return Error{ok.error()};
  }
  multi.setLimits(transport.maxConnectionsPerHost, transport.maxIdleConnections,
                  transport.idleTimeout);
  // The multi gets a plain pointer to the transfer, so it does not keep it alive; the destructor
  // takes the handle out in time.
  if (auto ok = multi.add(transfer->easy_.get(), transfer.get()); !ok) {
    return Error{ok.error()};
  }
  // Not possible in the constructor: weak_from_this() is empty until a shared_ptr owns the object.
  transfer->armDeadline();
  return transfer;
}

// The transport is only read here and in start(), so what later callbacks and error texts need is
// copied. proxyHost_ reads viaProxy_, which must therefore stay declared before it.
CurlTransfer::CurlTransfer(CurlMulti& multi, TransferRequest request, Deadline deadline,
                           const Transport& transport)
    : multi_(multi),
      request_(std::move(request)),
      trusted_(transport.trustedCertificates),
      viaProxy_(transport.proxy.has_value()),
      proxyHost_(viaProxy_ ? transport.proxy->host : ""),
      keepAliveProbes_(transport.keepAliveProbes),
      easy_(&multi.handles()),
      signal_(multi.loop()),
      deadline_(multi.loop(), deadline),
      body_(transport.bodyBufferSize) {}

// Curl holds this object's address as callback data, so a running handle must leave the multi
// before the members go.
CurlTransfer::~CurlTransfer() {
  if (!ended_) {
    multi_.remove(easy_.get());
  }
}

Status CurlTransfer::configure(const Transport& transport) {
  easy_.set(CURLOPT_URL, request_.url.c_str());
  easy_.set(CURLOPT_PROTOCOLS_STR, "http,https");
  easy_.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A 3xx answer is handed to the caller like any other, since one transfer is one hop.
  easy_.set(CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which does not work in a process with
  // several threads.
  easy_.set(CURLOPT_NOSIGNAL, 1L);
  easy_.set(CURLOPT_PATH_AS_IS, 1L);
  easy_.set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // Otherwise a proxy's "HTTP/1.1 200" answer to CONNECT would reach onHeader() and be taken for
  // the final head.
  easy_.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  easy_.setList(CURLOPT_HTTPHEADER, request_.headerLines);
  easy_.set(CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
  easy_.set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  easy_.set(CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
  easy_.set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  configureConnection(transport);
  configureProxy(transport);
  configureMethod();
  return easy_.status();
}

void CurlTransfer::configureConnection(const Transport& transport) {
  easy_.set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  easy_.set(CURLOPT_SSL_ENABLE_ALPN, 0L);
  easy_.set(CURLOPT_SSL_VERIFYPEER, 1L);
  easy_.set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (trusted_) {
    // With NOCOPY curl keeps pointing at these bytes; trusted_ shares their ownership for as long
    // as the transfer exists.
    curl_blob blob{const_cast<char*>(trusted_->data()), trusted_->size(),  // NOLINT: C API
                   CURL_BLOB_NOCOPY};
    easy_.set(CURLOPT_CAINFO_BLOB, &blob);
    easy_.set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
  }
  easy_.set(CURLOPT_TCP_NODELAY, 1L);
  easy_.set(CURLOPT_TCP_KEEPALIVE, 1L);
  easy_.set(CURLOPT_TCP_KEEPIDLE, seconds(transport.keepAliveIdle));
  easy_.set(CURLOPT_TCP_KEEPINTVL, seconds(transport.keepAliveInterval));
  easy_.set(CURLOPT_SOCKOPTFUNCTION, &CurlTransfer::onSocketOptions);
  easy_.set(CURLOPT_SOCKOPTDATA, static_cast<void*>(this));
  easy_.set(CURLOPT_MAXAGE_CONN, seconds(transport.idleTimeout));
  easy_.set(CURLOPT_EXPECT_100_TIMEOUT_MS,
            static_cast<long>(std::chrono::milliseconds(transport.expectContinueTimeout).count()));
  easy_.set(CURLOPT_BUFFERSIZE, transport.receiveBufferSize);
  // This changes only where curl dials; the Host header and the name checked in TLS still come
  // from the URL.
  if (!request_.connectTo.empty()) {
    easy_.setList(CURLOPT_CONNECT_TO, {request_.connectTo});
  }
  if (!request_.resolve.empty()) {
    easy_.setList(CURLOPT_RESOLVE, {request_.resolve});
  }
}

// Proxy settings are always explicit, so that libcurl never consults the environment.
void CurlTransfer::configureProxy(const Transport& transport) {
  easy_.set(CURLOPT_NOPROXY, "");
  if (!transport.proxy) {
    easy_.set(CURLOPT_PROXY, "");
    return;
  }
  const UpstreamProxy& proxy = *transport.proxy;
  long type = CURLPROXY_HTTP;
  UpstreamProxy address = proxy;
  if (proxy.scheme == "https") {
    type = CURLPROXY_HTTPS;
  } else if (proxy.isSocks()) {
    // Both socks5 and socks5h hand the host name to the proxy.
    type = CURLPROXY_SOCKS5_HOSTNAME;
    address.scheme = "socks5h";
  }
  easy_.set(CURLOPT_PROXY, address.address().c_str());
  easy_.set(CURLOPT_PROXYTYPE, type);
  if (proxy.hasCredentials) {
    easy_.set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    easy_.set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    easy_.set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    easy_.set(CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_BASIC));
  }
}

// GET and HEAD without a body are plain; every other request is an upload, which sends its body
// (Content-Length, or chunked when the length is unknown) or a Content-Length of 0.
void CurlTransfer::configureMethod() {
  const bool hasBody = request_.body || request_.bodyStream;
  if (!hasBody && request_.method == "GET") {
    easy_.set(CURLOPT_HTTPGET, 1L);
    return;
  }
  if (request_.method == "HEAD") {
    easy_.set(CURLOPT_NOBODY, 1L);
    return;
  }
  // A body of 5 bytes in memory gives 5, a stream of unknown length -1, which makes curl send
  // chunks, and no body 0.
  curl_off_t size = 0;
  if (request_.body) {
    size = static_cast<curl_off_t>(request_.body->size());
  } else if (request_.bodyStream) {
    size = request_.bodyLength ? static_cast<curl_off_t>(*request_.bodyLength) : -1;
  }
  easy_.set(CURLOPT_UPLOAD, 1L);
  // CURLOPT_UPLOAD alone would send PUT.
  easy_.set(CURLOPT_CUSTOMREQUEST, request_.method.c_str());
  easy_.set(CURLOPT_INFILESIZE_LARGE, size);
  easy_.set(CURLOPT_READFUNCTION, &CurlTransfer::onRead);
  easy_.set(CURLOPT_READDATA, static_cast<void*>(this));
  easy_.set(CURLOPT_SEEKFUNCTION, &CurlTransfer::onSeek);
  easy_.set(CURLOPT_SEEKDATA, static_cast<void*>(this));
}

void CurlTransfer::armDeadline() {
  // The weak pointer lets the transfer die before its deadline. Destroying the timer then
  // completes the wait with an error, which the handler ignores.
  deadline_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    if (auto self = weak.lock(); self && !ec) {
      self->expire();
    }
  });
}

asio::awaitable<Status> CurlTransfer::awaitHead() {
  while (true) {
    // Tested first, so a head that arrived is reported even if the transfer has failed or timed
    // out since.
    if (headDone_) {
      co_return success();
    }
    // Must come before the test of ended_, which expire() sets as well; otherwise the time-out
    // would be reported as curl's failure.
    if (timedOut_) {
      co_return Error{std::string(kHeadTimeout)};
    }
    if (ended_) {
      co_return Error{failureCause()};
    }
    if (wantsUpload()) {
      co_await pumpUpload();
      continue;
    }
    co_await waitEvent();
  }
}

asio::awaitable<Result<std::string_view>> CurlTransfer::nextChunk() {
  while (true) {
    // Buffered bytes go out before any error or end is reported, so the caller gets all that was
    // accepted. Taking them is also what lets a paused transfer go on.
    if (!body_.empty()) {
      std::string_view chunk = body_.take();
      resume(true);
      co_return chunk;
    }
    if (timedOut_) {
      co_return Error{std::string(kBodyTimeout)};
    }
    if (ended_) {
      if (result_ == CURLE_OK && failure_.empty()) {
        co_return std::string_view();
      }
      co_return Error{failureCause()};
    }
    if (wantsUpload()) {
      co_await pumpUpload();
      continue;
    }
    co_await waitEvent();
  }
}

// Uses the timer as a condition variable: it is set never to expire, and wake() cancels it.
// as_tuple turns that cancellation into a value instead of an exception. Only one caller may wait
// at a time, as expires_at() also cancels a wait already pending.
asio::awaitable<void> CurlTransfer::waitEvent() {
  signal_.expires_at(Deadline::max());
  co_await signal_.async_wait(asio::as_tuple(asio::use_awaitable));
}

// Reads the next piece of the caller's body; curl's read callback waits paused meanwhile.
asio::awaitable<void> CurlTransfer::pumpUpload() {
  wantsUpload_ = false;
  // Keeps the transfer alive while the caller's reader is suspended.
  auto self = shared_from_this();
  upload_.resize(kUploadStep);
  uploadOffset_ = 0;
  auto read = co_await request_.bodyStream->read(asio::buffer(upload_));
  // The deadline or curl may have ended the transfer during the read; the piece is then of no use.
  if (ended_) {
    co_return;
  }
  if (!read) {
    fail(read.error());
    co_return;
  }
  if (auto ok = acceptUpload(*read); !ok) {
    fail(ok.error());
    co_return;
  }
  // Curl now calls readUpload() again, which finds the new piece, or uploadEnded_ after an empty
  // read.
  resume(false);
}

// A body longer or shorter than its announced length is an error, as it would corrupt the
// connection's framing.
Status CurlTransfer::acceptUpload(std::size_t bytes) {
  upload_.resize(bytes);
  uploaded_ += bytes;
  uploadEnded_ = bytes == 0;
  const auto& length = request_.bodyLength;
  // With a length of 10, pieces of 6 and 6 fail at the second (12 > 10), before curl sees it; 6
  // and then the end fail as 6 != 10. Without a length nothing is checked.
  if (length && (uploaded_ > *length || (uploadEnded_ && uploaded_ != *length))) {
    return Error{fmt::format("http: ContentLength={} with Body length {}", *length, uploaded_)};
  }
  return success();
}

void CurlTransfer::resume(bool receiving) {
  bool& paused = receiving ? recvPaused_ : sendPaused_;
  if (!paused || ended_) {
    return;
  }
  // Cleared first: unpausing may call the callbacks at once, and they may pause again.
  paused = false;
  // Curl takes the whole new pause state, not a change to it. If both directions are paused and
  // receiving resumes, CURLPAUSE_SEND must be passed again, or sending would restart with no piece
  // ready.
  const int stillPaused = (recvPaused_ ? CURLPAUSE_RECV : 0) | (sendPaused_ ? CURLPAUSE_SEND : 0);
  multi_.pause(easy_.get(), stillPaused);
}

void CurlTransfer::expire() {
  if (ended_) {
    return;
  }
  timedOut_ = true;
  multi_.remove(easy_.get());
  ended_ = true;
  wake();
}

// The cause stays in failure_, which failureCause() prefers: curl has no result of its own for a
// transfer removed here.
void CurlTransfer::fail(std::string cause) {
  failure_ = std::move(cause);
  if (!ended_) {
    multi_.remove(easy_.get());
    ended_ = true;
  }
  wake();
}

std::string CurlTransfer::failureCause() const {
  if (!failure_.empty()) {
    return failure_;
  }
  CurlFailure failure;
  failure.code = result_;
  failure.osErrno = easy_.infoLong(CURLINFO_OS_ERRNO);
  failure.connectCode = easy_.infoLong(CURLINFO_HTTP_CONNECTCODE);
  // A non-zero result means that the proxy's own certificate was rejected, so the proxy's host is
  // named instead of the request's.
  const long proxyResult = easy_.infoLong(CURLINFO_PROXY_SSL_VERIFYRESULT);
  failure.proxyTls = proxyResult != 0;
  failure.verifyResult = failure.proxyTls ? proxyResult : easy_.infoLong(CURLINFO_SSL_VERIFYRESULT);
  failure.detail = easy_.errorText();
  failure.viaProxy = viaProxy_;
  failure.dialAddress = request_.dialAddress;
  failure.host = failure.proxyTls ? proxyHost_ : request_.host;
  return failure.cause();
}

// wake() only cancels a timer, so the waiting coroutine continues from the loop later and not
// inside this call.
void CurlTransfer::onTransferDone(CURLcode result) noexcept {
  ended_ = true;
  result_ = result;
  wake();
}

std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count,
                                   void* self) noexcept {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const std::size_t bytes = size * count;
  // Curl passes one header line per call. Lines after the final head, such as trailers, are
  // ignored, yet counted as consumed, because any other return value would abort the transfer.
  if (!transfer->headDone_ && transfer->parser_.line(std::string_view(data, bytes))) {
    transfer->head_ = transfer->parser_.take();
    transfer->headDone_ = true;
    transfer->wake();
  }
  return bytes;
}

// All or nothing: a refused chunk is offered again after the unpause.
std::size_t CurlTransfer::onWrite(char* data, std::size_t size, std::size_t count,
                                  void* self) noexcept {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const std::size_t bytes = size * count;
  if (!transfer->body_.offer(std::string_view(data, bytes))) {
    // resume() acts only when this flag is set; without it the transfer would stay paused for
    // good.
    transfer->recvPaused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (bytes > 0) {
    transfer->wake();
  }
  return bytes;
}

std::size_t CurlTransfer::onRead(char* data, std::size_t size, std::size_t count,
                                 void* self) noexcept {
  return static_cast<CurlTransfer*>(self)->readUpload(data, size * count);
}

std::size_t CurlTransfer::readUpload(char* data, std::size_t size) {
  if (request_.body) {
    // For a body of 20000 bytes and a buffer of 16384, the calls return 16384, 3616 and then 0,
    // which tells curl that the body is over.
    const std::size_t bytes = std::min(size, request_.body->size() - bodyOffset_);
    std::copy_n(request_.body->data() + bodyOffset_, bytes, data);
    bodyOffset_ += bytes;
    return bytes;
  }
  if (!request_.bodyStream || uploadEnded_) {
    return 0;
  }
  if (uploadOffset_ < upload_.size()) {
    const std::size_t bytes = std::min(size, upload_.size() - uploadOffset_);
    std::memcpy(data, upload_.data() + uploadOffset_, bytes);
    uploadOffset_ += bytes;
    return bytes;
  }
  // A callback cannot await the reader, so the send pauses and the request is left in
  // wantsUpload_. If nobody is waiting, the next awaitHead() or nextChunk() picks it up.
  sendPaused_ = true;
  wantsUpload_ = true;
  wake();
  return CURL_READFUNC_PAUSE;
}

// Only a body held in memory can be sent again (when curl retries on a fresh connection).
int CurlTransfer::onSeek(void* self, curl_off_t offset, int origin) noexcept {
  auto* transfer = static_cast<CurlTransfer*>(self);
  // The sign is tested before the cast, which would turn -1 into a huge size. An offset equal to
  // the size is valid: the next read returns 0.
  if (!transfer->request_.body || origin != SEEK_SET || offset < 0 ||
      static_cast<std::size_t>(offset) > transfer->request_.body->size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  transfer->bodyOffset_ = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

int CurlTransfer::onSocketOptions(void* self, curl_socket_t fd, curlsocktype purpose) noexcept {
  // The result of setsockopt() is ignored on purpose of the return below: a connection whose probe
  // count cannot be set is still used, with the system's count.
  if (purpose == CURLSOCKTYPE_IPCXN) {
    const int probes = static_cast<CurlTransfer*>(self)->keepAliveProbes_;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  }
  return CURL_SOCKOPT_OK;
}

}  // namespace waygate::client
