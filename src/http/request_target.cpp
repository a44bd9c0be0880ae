/*
 * Splits a request-target into scheme, decoded path and raw query. Both overloads run one
 * splitter, which writes into strings the caller supplies.
 */
#include "http/request_target.hpp"

#include <boost/url/parse.hpp>

#include "http/percent_decoding.hpp"

namespace waygate::http {
namespace {

// Takes `target` apart into the three texts, which it must not be a part of.
Status splitTarget(std::string_view target, std::string_view method, std::string& scheme,
                   std::string& path, std::string& rawQuery) {
  scheme.clear();
  path.clear();
  rawQuery.clear();
  if (target == "*") {
    path = "*";
    return success();
  }
  // "example.com:443" has no path, so CONNECT leaves all three texts empty and still succeeds.
  if (method == "CONNECT" && !target.starts_with('/')) {
    return success();
  }
  std::string_view rawPath;
  if (target.starts_with('/')) {
    auto question = target.find('?');
    rawPath = target.substr(0, question);
    // The first "?" splits: "/a?b?c" gives path "/a" and query "b?c".
    if (question != std::string_view::npos) {
      rawQuery = target.substr(question + 1);
    }
  } else {
    auto uri = boost::urls::parse_absolute_uri(target);
    if (!uri) {
      return Error{"invalid request URI"};
    }
    scheme = uri->scheme();
    // This view stays valid after `uri` is gone, because it refers to the bytes of `target`.
    rawPath = uri->encoded_path();
    rawQuery = uri->encoded_query();
  }
  // A bad escape fails here, after scheme and rawQuery are filled, so check the status before
  // using them.
  return percentDecodePathInto(rawPath, path);
}

}  // namespace

Result<RequestTarget> parseRequestTarget(std::string_view target, std::string_view method) {
  RequestTarget out;
  if (auto split = splitTarget(target, method, out.scheme, out.path, out.rawQuery); !split) {
    return Error{split.error()};
  }
  return out;
}

Status parseRequestTarget(Request& request) {
  return splitTarget(request.target, request.method, request.scheme, request.path,
                     request.rawQuery);
}

}  // namespace waygate::http
