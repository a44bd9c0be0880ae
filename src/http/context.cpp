/*
 * Looks up the one path parameter and funnels both renderings through render, which records the
 * status, settles the content type and then buffers the body.
 */
#include "http/context.hpp"

namespace waygate::http {

std::string_view Context::param(std::string_view name) const {
  return !paramName_.empty() && name == paramName_ ? std::string_view(paramValue_)
                                                   : std::string_view();
}

void Context::render(int status, std::string_view contentType, std::string_view body) {
  writer_.writeHeader(status);
  // A content type the handler set beforehand wins over the rendering's default.
  if (!writer_.header().contains("Content-Type")) {
    writer_.header().set("Content-Type", contentType);
  }
  writer_.buffer(body);
}

void Context::renderJson(int status, std::string_view json) {
  render(status, kJsonContentType, json);
}

void Context::renderText(int status, std::string_view text) {
  render(status, kTextContentType, text);
}

}  // namespace waygate::http
