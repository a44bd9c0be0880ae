/*
 * Gathers status, headers, relayed fields and buffered body, and turns them into one HTTP
 * response. The first body bytes freeze the header map; sendHead() then settles the framing,
 * renders the head and moves on to streaming. Body bytes pass through admit(), which applies the
 * framing and counts them. write() sends as it goes, while finish() sends what is left and ends
 * the body. Write errors end up in sent(), which sets failed_; after that write() and finish()
 * return false without sending.
 */
#include "http/response_writer.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/beast/http/status.hpp>
#include <cstring>
#include <iterator>

#include "base/time_format.hpp"
#include "http/mode.hpp"

namespace waygate::http {
namespace asio = boost::asio;

namespace {

// Room for the head of most answers, so that rendering one allocates once.
constexpr std::size_t kHeadCapacity = 1024;

bool bodyAllowed(int status) {
  return !(status < 200 || status == 204 || status == 304);
}

// Line breaks inside a value would end the header early: they become blanks.
void blankLineBreaks(char* value, std::size_t size) {
  if (std::memchr(value, '\r', size) == nullptr && std::memchr(value, '\n', size) == nullptr) {
    return;  // the usual value
  }
  for (std::size_t i = 0; i < size; ++i) {
    value[i] = value[i] == '\r' || value[i] == '\n' ? ' ' : value[i];
  }
}

bool connectionAsksToClose(const HeaderMap& headers) {
  const auto* values = headers.values("Connection");
  return values != nullptr &&
         std::any_of(values->begin(), values->end(),
                     [](std::string_view value) { return listContainsToken(value, "close"); });
}

// The bytes a field's line takes: "name: value" and CRLF.
std::size_t lineSize(std::string_view name, std::string_view value) {
  return name.size() + value.size() + 4;
}

// Writes the field's line at `line`, which has room for it (lineSize), and returns where the line
// ends; a name that is not a token writes nothing.
char* writeField(char* line, std::string_view name, std::string_view value) {
  // The room counted for a skipped field stays unused; renderHead() cuts it off at the end.
  if (!isToken(name)) {
    return line;
  }
  std::memcpy(line, name.data(), name.size());
  line += name.size();
  *line++ = ':';
  *line++ = ' ';
  std::memcpy(line, value.data(), value.size());
  // Works on the copy, since `value` is read-only. Each break becomes one blank, so the size from
  // lineSize() still holds.
  blankLineBreaks(line, value.size());
  line += value.size();
  *line++ = '\r';
  *line++ = '\n';
  return line;
}

}  // namespace

std::string_view reasonPhrase(int status) {
  auto phrase = boost::beast::http::obsolete_reason(
      static_cast<boost::beast::http::status>(static_cast<unsigned>(status)));
  // Beast names unknown codes "<unknown-status>". They become an empty phrase here, and
  // renderHead() then writes, for 599, "599 status code 599".
  return phrase == "<unknown-status>" ? std::string_view() : std::string_view(phrase);
}

ResponseWriter::ResponseWriter(ByteSink& connection, RequestTraits request)
    : connection_(connection), request_(request) {}

void ResponseWriter::setHeader(std::string_view name, std::string_view value) {
  if (value.empty()) {
    headers_.remove(name);
  } else {
    headers_.set(name, value);
  }
}

void ResponseWriter::relay(FieldList fields) {
  if (!written()) {
    relayed_ = std::move(fields);
  }
}

void ResponseWriter::writeHeader(int status) {
  // Zero and negative codes are ignored, and repeating the current status after the freeze gives
  // no warning.
  if (status <= 0 || status == status_) {
    return;
  }
  if (written()) {
    debugPrint("[WARNING] Headers were already written. Wanted to override status code {} with {}",
               status_, status);
    return;
  }
  status_ = status;
}

void ResponseWriter::freeze() {
  if (phase_ == Phase::open) {
    phase_ = Phase::frozen;
    frozen_ = std::move(headers_);  // later changes are not sent; they go to a fresh map
    headers_ = HeaderMap();
  }
}

void ResponseWriter::buffer(std::string_view data) {
  freeze();
  pending_.append(data);
}

void ResponseWriter::decideFraming(bool streaming) {
  // Must run before frozen_ is changed below: the map's Content-Length has to be there still for
  // the relayed one to be dropped in its favour.
  const RelayedFraming relayed = settleRelayed();
  // Keep-alive can only be switched off here. A "keep-alive" header from the handler does not
  // override a request that wants the connection closed.
  if (connectionAsksToClose(frozen_) || relayed.close || connection_.stopping()) {
    request_.keepAlive = false;
  }
  // renderHead() writes these two itself, from keepAlive and framing_; left in the map they could
  // appear twice or contradict it.
  frozen_.remove("Connection");
  frozen_.remove("Transfer-Encoding");
  relayedDate_ = relayed.date;
  if (!bodyAllowed(status_)) {
    framing_ = Framing::none;
    return;
  }
  const bool mapLength = frozen_.contains("Content-Length");
  if (mapLength || relayed.length) {
    const std::string_view length = mapLength ? frozen_.get("Content-Length") : *relayed.length;
    if (auto declared = parseDecimal(length)) {
      framing_ = Framing::length;
      declaredLength_ = *declared;
      return;
    }
    // A length that does not parse is removed from both sources, and the framing is then chosen as
    // if none had been given.
    frozen_.remove("Content-Length");
    relayed_.remove("Content-Length");
  }
  if (!streaming) {
    framing_ = Framing::length;
    // Without streaming, pending_ is the whole body: 5 buffered bytes give "Content-Length: 5", an
    // empty body gives 0.
    declaredLength_ = pending_.size();
    frozen_.set("Content-Length", std::to_string(pending_.size()));
  } else if (request_.version >= 11) {
    framing_ = Framing::chunked;
  } else {
    framing_ = Framing::close;
    request_.keepAlive = false;
  }
}

ResponseWriter::RelayedFraming ResponseWriter::settleRelayed() {
  RelayedFraming facts;
  relayed_.removeIf([&](const FieldList::Field& field) {
    // Tested ahead of the map's names, so that a relayed "close" counts even when the map has a
    // Connection header of its own.
    if (equalsIgnoreCase(field.name, "Connection")) {
      facts.close = facts.close || listContainsToken(field.value, "close");
      return true;
    }
    if (equalsIgnoreCase(field.name, "Transfer-Encoding") ||
        (!frozen_.empty() && frozen_.contains(field.name))) {
      return true;
    }
    // Reached only when the map has no Content-Length, as the test above has already dropped the
    // field otherwise.
    if (!facts.length && equalsIgnoreCase(field.name, "Content-Length")) {
      facts.length = field.value;
    }
    facts.date = facts.date || equalsIgnoreCase(field.name, "Date");
    return false;
  });
  return facts;
}

void ResponseWriter::renderHead(std::string& out) const {
  out.reserve(kHeadCapacity);
  const auto reason = reasonPhrase(status_);
  if (reason.empty()) {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("HTTP/1.1 {0} status code {0}\r\n"),
                   status_);
  } else {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("HTTP/1.1 {} {}\r\n"), status_, reason);
  }
  // The fields' lines: one growth of the text for all of them, then plain copies into it.
  std::size_t room = 0;
  // This pass must count the same fields that the writing pass below visits, because writeField()
  // does not check for room.
  for (const auto& field : relayed_) {
    room += lineSize(field.name, field.value);
  }
  for (const auto& entry : frozen_) {
    for (std::string_view value : entry.values) {
      room += lineSize(entry.name, value);
    }
  }
  const std::size_t start = out.size();
  out.resize(start + room);
  char* line = out.data() + start;
  for (const auto& field : relayed_) {
    line = writeField(line, field.name, field.value);
  }
  for (const auto& entry : frozen_) {
    for (std::string_view value : entry.values) {
      line = writeField(line, entry.name, value);
    }
  }
  // Cuts the text back to what was written, which is less than the room when names were skipped.
  out.resize(static_cast<std::size_t>(line - out.data()));
  if (framing_ == Framing::chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  }
  if (!relayedDate_ && !frozen_.contains("Date")) {
    out += "Date: ";
    out += httpDate();
    out += "\r\n";
  }
  // HTTP/1.1 connections persist by default, so only closing needs a header there; an HTTP/1.0
  // client has to be told that the connection stays open.
  if (!request_.keepAlive) {
    out += "Connection: close\r\n";
  } else if (request_.version < 11) {
    out += "Connection: keep-alive\r\n";
  }
  out += "\r\n";
}

void ResponseWriter::sendHead(bool streaming, std::string& out) {
  decideFraming(streaming);
  renderHead(out);
  // Comes after renderHead(), which needs the real framing to write "Transfer-Encoding: chunked"
  // for a HEAD answer too.
  if (request_.head) {
    framing_ = Framing::none;  // the head announced the body a GET would get; none follows
  }
  phase_ = Phase::streaming;
}

std::string_view ResponseWriter::admit(std::string_view data) {
  if (framing_ == Framing::none) {
    return {};
  }
  if (framing_ == Framing::length) {
    // With 10 bytes declared and 8 counted, room is 2, so a 5-byte piece is cut to 2 and later
    // ones to nothing. The min() keeps the unsigned difference from wrapping.
    const std::uint64_t room = declaredLength_ - std::min(declaredLength_, bodyBytes_);
    data = data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(room, data.size())));
  }
  bodyBytes_ += data.size();
  return data;
}

asio::awaitable<bool> ResponseWriter::send(std::string_view head, std::string_view pending,
                                           std::string_view data, std::string_view tail) {
  const std::array<asio::const_buffer, 4> buffers{asio::buffer(head), asio::buffer(pending),
                                                  asio::buffer(data), asio::buffer(tail)};
  co_return sent(co_await connection_.write(buffers));
}

bool ResponseWriter::sent(const boost::system::error_code& ec) {
  if (ec) {
    failed_ = true;
    phase_ = Phase::finished;
  }
  return !failed_;
}

asio::awaitable<bool> ResponseWriter::write(std::string_view data) {
  if (failed_) {
    co_return false;
  }
  freeze();
  // The head, if still due, and the chunk-size line share this buffer, so both go out in front of
  // the body bytes.
  std::string& prefix = connection_.headBuffer();
  if (!headSent()) {
    sendHead(/*streaming=*/true, prefix);
  }
  // Held in the coroutine's frame, so the bytes stay put until the write completes, while pending_
  // is free to take new data.
  const std::string pendingBody = std::move(pending_);
  pending_.clear();
  // Buffered bytes are admitted before `data`, so they use up a declared length first, in the
  // order they are sent.
  const std::string_view pending = admit(pendingBody);
  data = admit(data);
  std::string_view tail;
  // Both parts form one chunk: 20 buffered and 6 new bytes give the size line "1a". With no bytes
  // no chunk is written, since a size of 0 would end the body.
  if (framing_ == Framing::chunked && pending.size() + data.size() > 0) {
    fmt::format_to(std::back_inserter(prefix), FMT_COMPILE("{:x}\r\n"),
                   pending.size() + data.size());
    tail = "\r\n";
  }
  // Sent here rather than through send(): one coroutine fewer for every piece of a body.
  const std::array<asio::const_buffer, 4> buffers{asio::buffer(prefix), asio::buffer(pending),
                                                  asio::buffer(data), asio::buffer(tail)};
  co_return sent(co_await connection_.write(buffers));
}

// Call this only before the head is sent: going back to Phase::open makes headSent() false, and
// finish() would send a second head. The new body is only buffered, so finish() gives it a
// Content-Length.
void ResponseWriter::replace(int status, std::string_view contentType, std::string_view body) {
  phase_ = Phase::open;
  headers_ = HeaderMap();
  frozen_ = HeaderMap();
  relayed_ = FieldList();
  pending_.clear();
  status_ = status;
  headers_.set("Content-Type", contentType);
  request_.keepAlive = false;
  buffer(body);
}

void ResponseWriter::abort() {
  aborted_ = true;
  request_.keepAlive = false;
}

asio::awaitable<bool> ResponseWriter::finish() {
  if (failed_) {
    co_return false;
  }
  // A repeated finish() sends nothing and reports success. An aborted answer whose head is out
  // ends here too, without its buffered bytes or final chunk; if the head is not out yet, abort()
  // only makes the connection close afterwards.
  if (phase_ == Phase::finished || (aborted_ && headSent())) {
    phase_ = Phase::finished;
    co_return true;
  }
  // Hides the member function sent() in this scope; send() and write() call that one themselves.
  bool sent = true;
  if (!headSent()) {
    freeze();  // headers set without a body written: a 204, or an upstream body that was empty
    std::string& head = connection_.headBuffer();
    sendHead(/*streaming=*/false, head);
    const std::string_view body = admit(pending_);
    sent = co_await send(head, body, {}, {});
    pending_.clear();
  } else if (!pending_.empty()) {
    sent = co_await write({});
  }
  // A HEAD answer never gets here, because sendHead() has set its framing to none.
  if (sent && framing_ == Framing::chunked) {
    sent = co_await send("0\r\n\r\n", {}, {}, {});
  }
  if (bodyShort()) {
    request_.keepAlive = false;  // the client can only tell the body is short when it closes
  }
  phase_ = Phase::finished;
  co_return sent;
}

}  // namespace waygate::http
