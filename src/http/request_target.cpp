/*
 * Tells the forms of a target apart, cuts out the raw path and query, and decodes the path last,
 * in one place for both forms that have one. The query stays encoded because its separators must
 * be found before decoding.
 */
#include "http/request_target.hpp"

#include <boost/url/parse.hpp>

#include "http/percent_decoding.hpp"

namespace waygate::http {

Result<RequestTarget> parseRequestTarget(std::string_view target, std::string_view method) {
  RequestTarget out;
  if (target == "*") {
    out.path = "*";
    return out;
  }
  // An authority such as "host:443" is not checked here and yields empty fields.
  if (method == "CONNECT" && !target.starts_with('/')) {
    return out;
  }
  std::string_view rawPath;
  if (target.starts_with('/')) {
    // The first "?" ends the path: "/a?b?c" gives "/a" and "b?c".
    auto question = target.find('?');
    rawPath = target.substr(0, question);
    if (question != std::string_view::npos) {
      out.rawQuery = std::string(target.substr(question + 1));
    }
  } else {
    auto uri = boost::urls::parse_absolute_uri(target);
    if (!uri) {
      return Error{"invalid request URI"};
    }
    out.scheme = std::string(uri->scheme());
    rawPath = uri->encoded_path();
    out.rawQuery = std::string(uri->encoded_query());
  }
  auto path = percentDecodePath(rawPath);
  if (!path) {
    return Error{path.error()};
  }
  out.path = std::move(*path);
  return out;
}

}  // namespace waygate::http
