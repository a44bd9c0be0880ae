// Encoders of the content codings the proxy decodes, for fakes that serve encoded bodies and for
// the decoders' tests.
#pragma once

#include <string>
#include <string_view>

namespace waygate::fakes {

// `plain` in the named coding: "gzip", "deflate" (zlib-wrapped, RFC 1950), "deflate-raw" (a bare
// deflate stream, sent as "deflate" by some servers), "br" or "zstd".
std::string encodeContent(std::string_view coding, std::string_view plain);

}  // namespace waygate::fakes
