/*
 * Keeps routes in registration order and turns a method and path into a match, a trailing-slash
 * redirect or a miss. Registration splits a catch-all pattern into prefix and parameter name;
 * lookup scans the list, and a GET or HEAD that misses is tried once more with its final slash
 * toggled. The free functions at the end build the redirect's target and body. Register every
 * route before the first lookup, because a match points into the route vector, which may move when
 * it grows.
 */
#include "http/router.hpp"

#include <fmt/format.h>

namespace waygate::http {
namespace {

std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

bool isPrefixChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '-';
}

// Keeps letters, digits, "/" and "-", and collapses runs of slashes.
std::string sanitisePrefix(std::string_view prefix) {
  std::string out;
  for (char c : prefix) {
    if (!isPrefixChar(c) || (c == '/' && !out.empty() && out.back() == '/')) {
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// A GET route serves HEAD requests too.
bool serves(const Route& route, std::string_view method) {
  return route.method == method || (method == "HEAD" && route.method == "GET");
}

}  // namespace

void Router::get(const std::string& pattern, std::string handlerName, Handler handler) {
  add("GET", pattern, std::move(handlerName), std::move(handler));
}

void Router::options(const std::string& pattern, std::string handlerName, Handler handler) {
  add("OPTIONS", pattern, std::move(handlerName), std::move(handler));
}

void Router::add(std::string method, const std::string& pattern, std::string handlerName,
                 Handler handler) {
  Route route{std::move(method), pattern, std::move(handlerName), std::move(handler), {}, {}};
  if (auto star = pattern.find("/*"); star != std::string::npos) {
    route.prefix = pattern.substr(0, star);
    // The name after the star must not be empty: find takes a route without one for an exact
    // route.
    route.paramName = pattern.substr(star + 2);
  }
  route.label = requestMetrics().labelOf(pattern);
  routes_.push_back(std::move(route));
}

const Route* Router::find(std::string_view method, std::string_view path,
                          std::string_view* param) const {
  for (const Route& route : routes_) {
    if (!serves(route, method)) {
      continue;
    }
    // The first route that fits wins, so registration order matters. With prefix "/api/proxy", the
    // path "/api/proxy/a" yields "/a"; "/api/proxyx" fails the slash test, and "/api/proxy" is too
    // short and is left to the redirect.
    if (route.paramName.empty()) {
      if (path == route.pattern) {
        return &route;
      }
    } else if (path.size() > route.prefix.size() && path.starts_with(route.prefix) &&
               path[route.prefix.size()] == '/') {
      if (param != nullptr) {
        *param = path.substr(route.prefix.size());
      }
      return &route;
    }
  }
  return nullptr;
}

Router::Dispatch Router::resolve(std::string_view method, std::string_view path) const {
  std::string_view param;
  if (const Route* route = find(method, path, &param)) {
    return Match{route, param};
  }
  // "/" is left out because removing its slash would give an empty path.
  if ((method != "GET" && method != "HEAD") || path == "/" || path.empty()) {
    return NotFound{};
  }
  std::string corrected =
      path.ends_with('/') ? std::string(path.substr(0, path.size() - 1)) : std::string(path) + "/";
  // No parameter is asked for here: it would be a view into the local string.
  if (find(method, corrected, nullptr) != nullptr) {
    return Redirect{std::move(corrected)};
  }
  return NotFound{};
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // ".." removes the part before it, so "a/b/../c" gives "a/c". With nothing left to remove, a
      // relative path keeps the ".." and a rooted one drops it, so "/../a" gives "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out.push_back('/');
    }
    out.append(parts[i]);
  }
  return out.empty() ? "." : out;
}

std::string redirectLocation(std::string_view correctedPath, std::string_view forwardedPrefix,
                             std::string_view rawQuery) {
  std::string location(correctedPath);
  if (std::string prefix = cleanPath(forwardedPrefix); prefix != ".") {
    // Prefix "/gw" and path "/x/" join to "/gw//x/"; cleanPath below reduces the double slash,
    // which at the very start would make a browser read the next part as a host.
    location = sanitisePrefix(prefix) + "/" + location;
  }
  if (!location.starts_with('/')) {
    location = "/" + location;
  }
  // cleanPath drops a final slash, which may be the very thing the redirect adds, so it is noted
  // here and put back.
  const bool trailing = location.ends_with('/');
  location = cleanPath(location);
  if (trailing && !location.ends_with('/')) {
    location.push_back('/');
  }
  if (!rawQuery.empty()) {
    location += '?';
    location += rawQuery;
  }
  return location;
}

std::string redirectBody(std::string_view location) {
  // The location stands in a double-quoted attribute, so quotes need escaping too.
  return fmt::format("<a href=\"{}\">Moved Permanently</a>.\n\n", htmlEscape(location));
}

}  // namespace waygate::http
