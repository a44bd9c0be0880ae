#include "http/session.hpp"

#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <chrono>
#include <optional>
#include <typeinfo>

#include "base/time_format.hpp"
#include "http/access_log.hpp"
#include "http/client_address.hpp"
#include "http/context.hpp"
#include "http/mode.hpp"
#include "http/recovery.hpp"
#include "http/request_body.hpp"
#include "http/request_target.hpp"
#include "http/response_writer.hpp"
#include "shell/output.hpp"

namespace waygate::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {

constexpr auto kToken = asio::as_tuple(asio::use_awaitable);

void emit(const std::function<void(std::string_view)>& sink, int fd, std::string_view text) {
  if (sink) {
    sink(text);
  } else {
    writeWhole(fd, text);
  }
}

// Answers a request whose head could not be read, and ends the connection. A client that just
// went away gets nothing.
asio::awaitable<void> rejectUnreadable(tcp::socket& socket, beast::error_code ec) {
  std::string_view answer;
  if (ec == beast::http::error::header_limit) {
    answer =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; "
        "charset=utf-8\r\nConnection: close\r\n\r\n431 Request Header Fields Too Large";
  } else if (ec.category() ==
                 beast::http::make_error_code(beast::http::error::bad_target).category() &&
             ec != beast::http::error::end_of_stream && ec != beast::http::error::partial_message) {
    answer =
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: "
        "close\r\n\r\n400 Bad Request";
  } else {
    co_return;
  }
  co_await asio::async_write(socket, asio::buffer(answer), kToken);
}

Request makeRequest(const RequestBody::Parser& parser, RequestTarget target) {
  const auto& message = parser.get();
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.scheme = std::move(target.scheme);
  request.path = std::move(target.path);
  request.rawQuery = std::move(target.rawQuery);
  request.version = message.version();
  for (const auto& field : message) {
    if (equalsIgnoreCase(field.name_string(), "Host")) {
      request.host = std::string(field.value());
    } else {
      request.headers.add(field.name_string(), field.value());
    }
  }
  request.hasBody = !parser.is_done();
  return request;
}

bool expectsContinue(const Request& request) {
  return request.version >= 11 && equalsIgnoreCase(request.headers.get("Expect"), "100-continue");
}

struct Failure {
  std::string text;
  bool brokenConnection = false;
};

// Runs the handler; an exception that escapes it comes back as a failure.
asio::awaitable<std::optional<Failure>> runRecovering(const Handler& handler, Context& context) {
  try {
    co_await handler(context);
  } catch (const boost::system::system_error& e) {
    bool broken = e.code() == asio::error::broken_pipe || e.code() == asio::error::connection_reset;
    co_return Failure{e.what(), broken};
  } catch (const std::exception& e) {
    co_return Failure{fmt::format("{}: {}", typeid(e).name(), e.what())};
  } catch (...) {
    co_return Failure{"unknown exception"};
  }
  co_return std::nullopt;
}

void recover(const Failure& failure, Context& context, const ServerOptions& options) {
  emit(options.errorLog, STDERR_FILENO,
       recoveryReport(context.request(), failure.text, failure.brokenConnection, localNow(),
                      verbose()));
  ResponseWriter& writer = context.writer();
  if (failure.brokenConnection) {
    context.addError(failure.text);
    writer.abort();
  } else if (!writer.written()) {
    writer.writeHeader(500);
  } else if (writer.headSent()) {
    writer.abort();
  }
}

class Exchange {
 public:
  Exchange(tcp::socket& socket, beast::flat_buffer& buffer, RequestBody::Parser& parser,
           Request request, const ServerOptions& options)
      : request_(std::move(request)),
        body_(socket, buffer, parser, expectsContinue(request_)),
        writer_(socket, request_.version, parser.get().keep_alive()),
        options_(options) {
    request_.body = &body_;
  }

  // Answers the request; false when the connection cannot carry another one.
  asio::awaitable<bool> serve(const Router& router) {
    const auto started = std::chrono::steady_clock::now();
    auto dispatch = router.resolve(request_.method, request_.path);
    std::vector<std::string> errors;
    if (auto* redirect = std::get_if<Router::Redirect>(&dispatch)) {
      answerRedirect(redirect->path);
    } else {
      if (auto* match = std::get_if<Router::Match>(&dispatch)) {
        Context context(request_, writer_, match->route->paramName, std::move(match->param));
        if (auto failure = co_await runRecovering(match->route->handler, context)) {
          recover(*failure, context, options_);
        }
        errors = context.errors();
      } else {
        answerNotFound();
      }
    }
    co_await writer_.finish();
    if (!std::holds_alternative<Router::Redirect>(dispatch)) {
      logAccess(std::chrono::steady_clock::now() - started, errors);
    }
    if (!writer_.reusable()) {
      co_return false;
    }
    // Most requests have no body left: skip the discarding coroutine and its scratch space.
    co_return body_.finished() || co_await body_.discardRest(options_.discardLimit);
  }

 private:
  void answerRedirect(const std::string& path) {
    std::string location =
        redirectLocation(path, request_.headers.get("X-Forwarded-Prefix"), request_.rawQuery);
    writer_.header().set("Location", location);
    writer_.header().set("Content-Type", "text/html; charset=utf-8");
    writer_.writeHeader(301);
    writer_.buffer(redirectBody(location));
  }

  void answerNotFound() {
    writer_.header().set("Content-Type", "text/plain");
    writer_.writeHeader(404);
    writer_.buffer("404 page not found");
  }

  void logAccess(std::chrono::steady_clock::duration latency,
                 const std::vector<std::string>& errors) {
    AccessLogEntry entry;
    entry.completedAt = localNow();
    entry.status = writer_.status();
    entry.latency = std::chrono::duration_cast<std::chrono::nanoseconds>(latency);
    entry.clientAddress = request_.clientAddress;
    entry.method = request_.method;
    entry.path = request_.path;
    entry.rawQuery = request_.rawQuery;
    entry.errors = &errors;
    emit(options_.accessLog, STDOUT_FILENO, formatAccessLogLine(entry, options_.colours));
  }

  Request request_;
  RequestBody body_;
  ResponseWriter writer_;
  const ServerOptions& options_;
};

}  // namespace

asio::awaitable<void> serveConnection(tcp::socket socket, const Router& router,
                                      const ServerOptions& options) {
  beast::error_code ec;
  const auto peer = socket.remote_endpoint(ec).address();
  beast::flat_buffer buffer;
  while (true) {
    RequestBody::Parser parser;
    parser.header_limit(static_cast<std::uint32_t>(options.headerLimit));
    parser.body_limit(boost::none);
    auto [readError, bytes] =
        co_await beast::http::async_read_header(socket, buffer, parser, kToken);
    if (readError) {
      co_await rejectUnreadable(socket, readError);
      break;
    }
    auto target = parseRequestTarget(parser.get().target(), parser.get().method_string());
    if (!target) {
      co_await rejectUnreadable(socket, beast::http::error::bad_target);
      break;
    }
    Request request = makeRequest(parser, std::move(*target));
    request.clientAddress = clientAddress(request.headers, peer);
    Exchange exchange(socket, buffer, parser, std::move(request), options);
    if (!co_await exchange.serve(router)) {
      break;
    }
  }
  socket.shutdown(tcp::socket::shutdown_send, ec);
  socket.close(ec);
}

}  // namespace waygate::http
