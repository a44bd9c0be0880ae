#include "fakes/content_encoding.hpp"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <stdexcept>

namespace waygate::fakes {
namespace {

std::string zlibCompress(std::string_view plain, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));  // NOLINT: zlib
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());  // NOLINT: zlib
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string brotliCompress(std::string_view plain, int windowBits = BROTLI_DEFAULT_WINDOW) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, windowBits, BROTLI_MODE_TEXT, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()),  // NOLINT
                        &size, reinterpret_cast<std::uint8_t*>(out.data()));  // NOLINT
  out.resize(size);
  return out;
}

// With the content checksum, as the zstd command line writes it.
std::string zstdCompress(std::string_view plain) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 19);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(plain.size()), '\0');
  out.resize(ZSTD_compress2(context, out.data(), out.size(), plain.data(), plain.size()));
  ZSTD_freeCCtx(context);
  return out;
}

}  // namespace

std::string encodeContent(std::string_view coding, std::string_view plain) {
  if (coding == "gzip") {
    return zlibCompress(plain, 16 + MAX_WBITS);
  }
  if (coding == "deflate") {
    return zlibCompress(plain, MAX_WBITS);
  }
  if (coding == "deflate-raw") {
    return zlibCompress(plain, -MAX_WBITS);
  }
  if (coding == "br") {
    return brotliCompress(plain);
  }
  if (coding == "zstd") {
    return zstdCompress(plain);
  }
  throw std::invalid_argument("no encoder for " + std::string(coding));
}

std::string brotliWithWindow(std::string_view plain, int windowBits) {
  return brotliCompress(plain, windowBits);
}

std::string gzipOfRepeated(std::string_view unit, std::uint64_t times) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  std::string buffer(64 * 1024, '\0');
  for (std::uint64_t i = 0; i <= times; ++i) {
    const bool last = i == times;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(unit.data()));  // NOLINT: zlib
    stream.avail_in = last ? 0 : static_cast<uInt>(unit.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());  // NOLINT: zlib
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

}  // namespace waygate::fakes
