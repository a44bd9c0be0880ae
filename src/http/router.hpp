// The route table: routes on exact paths, at most one trailing catch-all parameter per route
// ("/api/proxy/*proxyPath"), and the trailing-slash redirect for paths that miss a route only by
// a final "/". A GET route answers HEAD too (the response writer sends the head alone).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "http/http_metrics.hpp"

namespace waygate::http {

class Context;
using Handler = std::function<boost::asio::awaitable<void>(Context&)>;

struct Route {
  std::string method;
  std::string pattern;      // as registered, e.g. "/api/proxy/*proxyPath"
  std::string handlerName;  // for the start-up listing
  Handler handler;
  std::string prefix;     // for a catch-all route: the path before "/*", e.g. "/api/proxy"
  std::string paramName;  // for a catch-all route: e.g. "proxyPath"
  RouteLabel label = RouteLabel::other;  // what its requests are counted under
};

class Router {
 public:
  struct Match {
    const Route* route;
    std::string_view param;  // catch-all value, with its leading "/": a part of the path resolved
  };
  struct Redirect {
    std::string path;  // the path with its trailing slash added or removed
  };
  struct NotFound {};
  using Dispatch = std::variant<Match, Redirect, NotFound>;

  // Registers a GET route (which answers HEAD too).
  void get(const std::string& pattern, std::string handlerName, Handler handler);
  // The same for an OPTIONS route.
  void options(const std::string& pattern, std::string handlerName, Handler handler);

  // A match's value points into `path`.
  Dispatch resolve(std::string_view method, std::string_view path) const;

  // In the order they were registered.
  const std::vector<Route>& routes() const { return routes_; }

 private:
  void add(std::string method, const std::string& pattern, std::string handlerName,
           Handler handler);
  const Route* find(std::string_view method, std::string_view path, std::string_view* param) const;

  std::vector<Route> routes_;
};

// Where a trailing-slash redirect points: the corrected path, behind the sanitised
// "X-Forwarded-Prefix" when one was sent, with the raw query kept.
std::string redirectLocation(std::string_view correctedPath, std::string_view forwardedPrefix,
                             std::string_view rawQuery);

// The short HTML body of a redirect answer.
std::string redirectBody(std::string_view location);

// Lexical path cleaning: runs of slashes collapsed, "." and ".." resolved; "" becomes ".".
std::string cleanPath(std::string_view path);

}  // namespace waygate::http
