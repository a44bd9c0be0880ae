#include "http/exchange.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <typeinfo>

#include "base/output.hpp"
#include "base/time_format.hpp"
#include "http/access_log.hpp"
#include "http/context.hpp"
#include "http/http_metrics.hpp"
#include "http/loop_access_log.hpp"
#include "http/mode.hpp"
#include "http/recovery.hpp"
#include "http/request_parser.hpp"

namespace waygate::http {
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// A 1.0 request that carries Expect counts as not expecting anything.
bool expectsContinue(const Request& request) {
  return request.version >= 11 && equalsIgnoreCase(request.headers.get("Expect"), "100-continue");
}

struct Failure {
  std::string text;
  bool brokenConnection = false;
};

// What an exception that escaped a handler says.
Failure failureOf(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const boost::system::system_error& e) {
    bool broken = e.code() == asio::error::broken_pipe || e.code() == asio::error::connection_reset;
    return Failure{e.what(), broken};
  } catch (const std::exception& e) {
    return Failure{fmt::format("{}: {}", typeid(e).name(), e.what())};
  } catch (...) {
    return Failure{"unknown exception"};
  }
}

// Reports first, then chooses by how far the answer got. With nothing written there is still room
// for a 500; once the head is out its status cannot change, so the answer is aborted. An answer
// written with its head still unsent is left for finish(). Only a broken connection adds to the
// context's errors, so this runs before serve copies them.
void recover(const Failure& failure, Context& context, const ServerOptions& options) {
  const std::string report = recoveryReport(context.request(), failure.text,
                                            failure.brokenConnection, localNow(), verbose());
  if (options.errorLog) {
    options.errorLog(report);
  } else {
    writeWhole(STDERR_FILENO, report);
  }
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

RouteLabel labelOf(const Router::Dispatch& dispatch) {
  if (const auto* match = std::get_if<Router::Match>(&dispatch)) {
    return match->route->label;
  }
  return std::holds_alternative<Router::Redirect>(dispatch) ? RouteLabel::redirect
                                                            : RouteLabel::notFound;
}

}  // namespace

Exchange::Exchange(ClientConnection& connection, beast::flat_buffer& buffer, RequestParser& parser,
                   Request& request, const ServerOptions& options)
    : connection_(connection),
      request_(request),
      writer_(connection,
              {request_.version, parser.keepAlive() && !parser.framing().endsConnection(),
               request_.method == "HEAD"}),
      body_(connection, buffer, parser, expectsContinue(request_), writer_),
      options_(options) {
  request_.body = &body_;
}

asio::awaitable<bool> Exchange::serve(const Router& router) {
  const auto started = std::chrono::steady_clock::now();
  auto dispatch = router.resolve(request_.method, request_.path);
  std::vector<std::string> errors;
  if (auto* redirect = std::get_if<Router::Redirect>(&dispatch)) {
    answerRedirect(redirect->path);
  } else {
    if (auto* match = std::get_if<Router::Match>(&dispatch)) {
      Context context(request_, writer_, match->route->paramName, match->param);
      // The handler runs in this coroutine's own try block: an exception that escapes it is
      // recovered from.
      std::exception_ptr thrown;
      try {
        co_await match->route->handler(context);
      } catch (...) {
        thrown = std::current_exception();
      }
      if (thrown) {
        recover(failureOf(thrown), context, options_);
      }
      errors = context.errors();
    } else {
      answerNotFound();
    }
  }
  refuseMalformedBody();
  co_await writer_.finish();
  const auto latency = std::chrono::steady_clock::now() - started;
  requestMetrics().count(labelOf(dispatch), writer_.status(), latency);
  if (!std::holds_alternative<Router::Redirect>(dispatch)) {
    logAccess(latency, errors);
  }
  if (!writer_.reusable()) {
    co_return false;
  }
  // Most requests have no body left: skip the discarding coroutine and its scratch space.
  // (GCC 12 evaluates a co_await inside || even when the left side decides: keep it apart.)
  if (body_.finished()) {
    co_return true;
  }
  co_return co_await discardBody();
}

asio::awaitable<bool> Exchange::discardBody() {
  connection_.startIdleLimit();
  const bool drained = co_await body_.discardRest(options_.discardLimit);
  connection_.stopLimit();
  co_return drained;
}

void Exchange::answerRedirect(const std::string& path) {
  std::string location =
      redirectLocation(path, request_.headers.get("X-Forwarded-Prefix"), request_.rawQuery);
  writer_.header().set("Location", location);
  writer_.header().set("Content-Type", "text/html; charset=utf-8");
  writer_.writeHeader(301);
  writer_.buffer(redirectBody(location));
}

void Exchange::refuseMalformedBody() {
  // Replaces whatever the handler had prepared; an answer whose head is already out keeps its
  // status.
  if (body_.malformed() && !writer_.headSent()) {
    writer_.replace(400, kTextContentType, "400 Bad Request");
  }
}

void Exchange::answerNotFound() {
  writer_.header().set("Content-Type", "text/plain");
  writer_.writeHeader(404);
  writer_.buffer("404 page not found");
}

void Exchange::logAccess(std::chrono::steady_clock::duration latency,
                         const std::vector<std::string>& errors) {
  AccessLogEntry entry;
  entry.completedAt = localNow();
  entry.status = writer_.status();
  entry.latency = std::chrono::duration_cast<std::chrono::nanoseconds>(latency);
  entry.clientAddress = request_.clientAddress;
  entry.method = request_.method;
  entry.path = request_.path;
  entry.rawQuery = request_.rawQuery;
  // Borrowed, not copied: the entry is used only within this call.
  entry.errors = &errors;
  if (options_.accessLog) {
    options_.accessLog(formatAccessLogLine(entry, options_.colours));
    return;
  }
  // Without a configured sink the line is formatted straight into the loop's buffer, and written()
  // must follow to schedule the write.
  LoopAccessLog& log = connection_.accessLog();
  appendAccessLogLine(log.buffer(), entry, options_.colours);
  log.written();
}

}  // namespace waygate::http
