#include "http/response_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/status.hpp>

#include "base/time_format.hpp"
#include "http/mode.hpp"

namespace waygate::http {
namespace asio = boost::asio;

namespace {

bool bodyAllowed(int status) {
  return !(status < 200 || status == 204 || status == 304);
}

// Line breaks inside a value would end the header early: they become blanks.
void appendHeaderValue(std::string& out, std::string_view value) {
  for (char c : value) {
    out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  }
}

bool connectionAsksToClose(const HeaderMap& headers) {
  const auto* values = headers.values("Connection");
  return values != nullptr &&
         std::any_of(values->begin(), values->end(),
                     [](const std::string& value) { return listContainsToken(value, "close"); });
}

}  // namespace

std::string_view reasonPhrase(int status) {
  auto phrase = boost::beast::http::obsolete_reason(
      static_cast<boost::beast::http::status>(static_cast<unsigned>(status)));
  return phrase == "<unknown-status>" ? std::string_view() : std::string_view(phrase);
}

ResponseWriter::ResponseWriter(asio::ip::tcp::socket& socket, unsigned requestVersion,
                               bool keepAlive)
    : socket_(socket), requestVersion_(requestVersion), keepAlive_(keepAlive) {}

void ResponseWriter::setHeader(std::string_view name, std::string_view value) {
  if (value.empty()) {
    headers_.remove(name);
  } else {
    headers_.set(name, value);
  }
}

void ResponseWriter::writeHeader(int status) {
  if (status <= 0 || status == status_) {
    return;
  }
  if (written_) {
    debugPrint("[WARNING] Headers were already written. Wanted to override status code {} with {}",
               status_, status);
    return;
  }
  status_ = status;
}

void ResponseWriter::freeze() {
  if (!written_) {
    written_ = true;
    frozen_ = headers_;
  }
}

void ResponseWriter::buffer(std::string_view data) {
  freeze();
  pending_.append(data);
}

std::string ResponseWriter::head(bool streaming) {
  if (connectionAsksToClose(frozen_)) {
    keepAlive_ = false;
  }
  frozen_.remove("Connection");
  frozen_.remove("Transfer-Encoding");
  if (bodyAllowed(status_)) {
    declaredLength_ = parseDecimal(frozen_.get("Content-Length"));
    if (!declaredLength_ && frozen_.contains("Content-Length")) {
      frozen_.remove("Content-Length");
    }
    if (declaredLength_) {
      framing_ = Framing::length;
    } else if (!streaming) {
      declaredLength_ = pending_.size();
      frozen_.set("Content-Length", std::to_string(pending_.size()));
      framing_ = Framing::length;
    } else if (requestVersion_ >= 11) {
      framing_ = Framing::chunked;
    } else {
      framing_ = Framing::close;
      keepAlive_ = false;
    }
  } else {
    framing_ = Framing::none;
    pending_.clear();
  }

  std::string out;
  out.reserve(256);
  auto reason = reasonPhrase(status_);
  out += fmt::format("HTTP/1.1 {} {}\r\n", status_,
                     reason.empty() ? fmt::format("status code {}", status_) : std::string(reason));
  for (const auto& entry : frozen_) {
    if (!isToken(entry.name)) {
      continue;
    }
    for (const std::string& value : entry.values) {
      out += entry.name;
      out += ": ";
      appendHeaderValue(out, value);
      out += "\r\n";
    }
  }
  if (framing_ == Framing::chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  }
  if (!frozen_.contains("Date")) {
    out += "Date: ";
    out += httpDate();
    out += "\r\n";
  }
  if (!keepAlive_) {
    out += "Connection: close\r\n";
  } else if (requestVersion_ < 11) {
    out += "Connection: keep-alive\r\n";
  }
  out += "\r\n";
  headSent_ = true;
  return out;
}

asio::awaitable<bool> ResponseWriter::send(std::string_view head, std::string_view pending,
                                           std::string_view data, std::string_view tail) {
  std::array<asio::const_buffer, 4> buffers{asio::buffer(head), asio::buffer(pending),
                                            asio::buffer(data), asio::buffer(tail)};
  auto [ec, n] = co_await asio::async_write(socket_, buffers, asio::as_tuple(asio::use_awaitable));
  if (ec) {
    failed_ = true;
  }
  co_return !failed_;
}

std::string_view ResponseWriter::clampToDeclared(std::string_view data) {
  if (framing_ != Framing::length) {
    return data;
  }
  std::uint64_t room = *declaredLength_ - std::min(*declaredLength_, bodyBytes_);
  return data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(room, data.size())));
}

asio::awaitable<bool> ResponseWriter::write(std::string_view data) {
  if (failed_) {
    co_return false;
  }
  freeze();
  std::string prefix = headSent_ ? std::string() : head(/*streaming=*/true);
  if (framing_ == Framing::none) {
    pending_.clear();
    co_return co_await send(prefix, {}, {}, {});
  }
  const std::string pendingBody = std::move(pending_);
  pending_.clear();
  std::string_view pending = clampToDeclared(pendingBody);
  bodyBytes_ += pending.size();
  data = clampToDeclared(data);
  bodyBytes_ += data.size();
  std::string_view tail;
  if (framing_ == Framing::chunked && pending.size() + data.size() > 0) {
    fmt::format_to(std::back_inserter(prefix), "{:x}\r\n", pending.size() + data.size());
    tail = "\r\n";
  }
  co_return co_await send(prefix, pending, data, tail);
}

void ResponseWriter::abort() {
  aborted_ = true;
  keepAlive_ = false;
}

asio::awaitable<bool> ResponseWriter::finish() {
  if (failed_) {
    co_return false;
  }
  if (aborted_ && headSent_) {
    co_return true;
  }
  if (!headSent_) {
    std::string headText = head(/*streaming=*/false);
    const std::string pendingBody = std::move(pending_);
    pending_.clear();
    std::string_view body = clampToDeclared(pendingBody);
    bodyBytes_ += body.size();
    if (framing_ == Framing::length && bodyBytes_ < *declaredLength_) {
      keepAlive_ = false;
    }
    co_return co_await send(headText, body, {}, {});
  }
  if (!pending_.empty()) {
    if (!co_await write({})) {
      co_return false;
    }
  }
  if (framing_ == Framing::chunked) {
    co_return co_await send("0\r\n\r\n", {}, {}, {});
  }
  if (framing_ == Framing::length && bodyBytes_ < *declaredLength_) {
    keepAlive_ = false;  // the client can only tell the body is short when the connection closes
  }
  co_return true;
}

}  // namespace waygate::http
