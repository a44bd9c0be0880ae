// Encoders of the content codings the proxy decodes, for fakes that serve encoded bodies and for
// the decoders' tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace waygate::fakes {

// `plain` in the named coding: "gzip", "deflate" (zlib-wrapped, RFC 1950), "deflate-raw" (a bare
// deflate stream, sent as "deflate" by some servers), "br" or "zstd".
std::string encodeContent(std::string_view coding, std::string_view plain);

// `plain` in "br" with a window of 2^windowBits bytes declared (10 to 24).
std::string brotliWithWindow(std::string_view plain, int windowBits);

// `unit` repeated `times` times, in gzip, made piece by piece: a body that decodes to far more
// than the test holds.
std::string gzipOfRepeated(std::string_view unit, std::uint64_t times);

}  // namespace waygate::fakes
