// What a route handler gets: the request, the response writer, the path parameter, and the two
// renderings (compact JSON and verbatim text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/request.hpp"
#include "http/response_writer.hpp"

namespace waygate::http {

inline constexpr std::string_view kJsonContentType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextContentType = "text/plain; charset=utf-8";

class Context {
 public:
  Context(Request& request, ResponseWriter& writer, std::string_view paramName,
          std::string_view paramValue)
      : request_(request), writer_(writer), paramName_(paramName), paramValue_(paramValue) {}

  Request& request() { return request_; }
  ResponseWriter& writer() { return writer_; }

  // The value of the named path parameter, or an empty text.
  std::string_view param(std::string_view name) const;

  void setHeader(std::string_view name, std::string_view value) { writer_.setHeader(name, value); }

  // Records the status and buffers an already encoded compact JSON body; the content type is set
  // only when the response has none yet.
  void renderJson(int status, std::string_view json);
  // The same for a text written verbatim.
  void renderText(int status, std::string_view text);

  // Errors recorded on the request, listed under its access-log line.
  void addError(std::string error) { errors_.push_back(std::move(error)); }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  void render(int status, std::string_view contentType, std::string_view body);

  Request& request_;
  ResponseWriter& writer_;
  std::string_view paramName_;
  std::string_view paramValue_;  // a part of the request's path
  std::vector<std::string> errors_;
};

}  // namespace waygate::http
