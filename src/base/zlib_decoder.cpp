#include "base/zlib_decoder.hpp"

#include <algorithm>
#include <climits>

namespace waygate {
namespace {

constexpr int kGzipWindowBits = 16 + MAX_WBITS;

// The two bytes a zlib stream begins with (RFC 1950): method 8 (deflate), a window of at most
// 32 KiB, and a check that makes the pair a multiple of 31. A raw deflate stream rarely does.
bool isZlibHeader(unsigned char cmf, unsigned char flg) {
  return (cmf & 0x0f) == Z_DEFLATED && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

bool isHeaderMessage(std::string_view message) {
  return message == "incorrect header check" || message == "unknown compression method" ||
         message == "invalid window size" || message == "unknown header flags set";
}

bool isChecksumMessage(std::string_view message) {
  return message == "incorrect data check" || message == "incorrect length check";
}

}  // namespace

ZlibDecoder::ZlibDecoder(Format format, std::size_t step)
    : format_(format), step_(step), output_(step, '\0') {
  if (format_ == Format::gzip) {
    inflateInit2(&stream_, kGzipWindowBits);
    initialised_ = true;
  }
}

ZlibDecoder::~ZlibDecoder() {
  if (initialised_) {
    inflateEnd(&stream_);
  }
}

void ZlibDecoder::feed(std::string_view input) {
  input_ = input;
}

bool ZlibDecoder::needsInput() const {
  return input_.empty() && stream_.avail_in == 0 && !outputFull_;
}

bool ZlibDecoder::started() {
  if (initialised_) {
    return true;
  }
  const std::size_t take = std::min(input_.size(), 2 - head_.size());
  head_.append(input_.substr(0, take));
  input_.remove_prefix(take);
  if (head_.size() < 2) {
    return false;
  }
  const bool wrapped =
      isZlibHeader(static_cast<unsigned char>(head_[0]), static_cast<unsigned char>(head_[1]));
  inflateInit2(&stream_, wrapped ? MAX_WBITS : -MAX_WBITS);
  initialised_ = true;
  stream_.next_in = reinterpret_cast<Bytef*>(head_.data());  // NOLINT: zlib API
  stream_.avail_in = static_cast<uInt>(head_.size());
  return true;
}

void ZlibDecoder::refill() {
  if (stream_.avail_in > 0 || input_.empty()) {
    return;
  }
  const std::size_t size = std::min<std::size_t>(input_.size(), UINT_MAX);
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input_.data()));  // NOLINT: zlib
  stream_.avail_in = static_cast<uInt>(size);
  input_.remove_prefix(size);
}

std::string ZlibDecoder::corruption(int status) const {
  if (status == Z_NEED_DICT) {
    return "zlib: stream needs a preset dictionary";
  }
  if (status == Z_MEM_ERROR) {
    return "zlib: out of memory";
  }
  const std::string_view message = stream_.msg != nullptr ? stream_.msg : "";
  const bool gzip = format_ == Format::gzip;
  if (isHeaderMessage(message)) {
    return gzip ? "gzip: invalid header" : "zlib: invalid header";
  }
  if (isChecksumMessage(message)) {
    return gzip ? "gzip: invalid checksum" : "zlib: invalid checksum";
  }
  return "flate: corrupt input: " + std::string(message);
}

Result<std::string_view> ZlibDecoder::decode() {
  if (!started()) {
    return std::string_view();
  }
  if (ended_) {
    input_ = {};
    stream_.avail_in = 0;
    return std::string_view();
  }
  stream_.next_out = reinterpret_cast<Bytef*>(output_.data());  // NOLINT: zlib API
  stream_.avail_out = static_cast<uInt>(step_);
  // A step that filled the output may have left decoded bytes inside zlib: ask again first.
  bool mayHoldOutput = outputFull_;
  refill();
  while (stream_.avail_out > 0 && (stream_.avail_in > 0 || mayHoldOutput)) {
    mayHoldOutput = false;
    inStream_ = inStream_ || stream_.avail_in > 0;
    const int status = ::inflate(&stream_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      inStream_ = false;
      if (format_ == Format::deflate) {
        ended_ = true;
        input_ = {};
        stream_.avail_in = 0;
        break;
      }
      inflateReset(&stream_);
    } else if (status == Z_BUF_ERROR && stream_.avail_in == 0) {
      break;  // nothing was held back after all
    } else if (status != Z_OK) {
      return Error{corruption(status)};
    }
    refill();
  }
  outputFull_ = stream_.avail_out == 0;
  return std::string_view(output_.data(), step_ - stream_.avail_out);
}

Status ZlibDecoder::finish() {
  if (inStream_ || (!initialised_ && !head_.empty())) {
    return Error{"unexpected EOF"};
  }
  return success();
}

}  // namespace waygate
