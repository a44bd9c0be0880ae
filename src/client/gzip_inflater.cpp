/*
 * Wraps a zlib stream that the caller drives: feed() a piece, call inflate() until needsInput() is
 * true, feed the next, and call finish() after the last. inMember_ and outputFull_ carry the state
 * between these calls.
 */
#include "client/gzip_inflater.hpp"

#include <string_view>

namespace waygate::client {
namespace {

// Adding 16 makes zlib accept the gzip format only.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

std::string corruption(const char* zlibMessage) {
  std::string_view message = zlibMessage ? zlibMessage : "";
  if (message == "incorrect header check" || message == "unknown compression method" ||
      message == "invalid window size" || message == "unknown header flags set") {
    return "gzip: invalid header";
  }
  if (message == "incorrect data check" || message == "incorrect length check") {
    return "gzip: invalid checksum";
  }
  return "flate: corrupt input: " + std::string(message);
}

}  // namespace

GzipInflater::GzipInflater(std::size_t step) : step_(step), output_(step, '\0') {
  inflateInit2(&stream_, kGzipWindowBits);
}

GzipInflater::~GzipInflater() {
  inflateEnd(&stream_);
}

void GzipInflater::feed(std::string_view input) {
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));  // NOLINT: zlib API
  stream_.avail_in = static_cast<uInt>(input.size());
}

Result<std::string_view> GzipInflater::inflate() {
  stream_.next_out = reinterpret_cast<Bytef*>(output_.data());  // NOLINT: zlib API
  stream_.avail_out = static_cast<uInt>(step_);
  // A step that filled the output may have left decoded bytes inside zlib: ask again first.
  bool mayHoldOutput = outputFull_;
  while (stream_.avail_out > 0 && (stream_.avail_in > 0 || mayHoldOutput)) {
    mayHoldOutput = false;
    // Set as soon as a member's first byte is seen, so finish() notices a body cut anywhere before
    // the member's end.
    inMember_ = inMember_ || stream_.avail_in > 0;
    const int status = ::inflate(&stream_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      inMember_ = false;
      // Readies zlib for a following member; the unread input stays in place and the loop goes on
      // with it.
      inflateReset(&stream_);
    } else if (status == Z_BUF_ERROR && stream_.avail_in == 0) {
      break;  // nothing was held back after all
    } else if (status != Z_OK) {
      return Error{corruption(stream_.msg)};
    }
  }
  // If 65536 bytes exactly fill such a step, needsInput() stays false; the next call may then find
  // nothing and return an empty view.
  outputFull_ = stream_.avail_out == 0;
  return std::string_view(output_.data(), step_ - stream_.avail_out);
}

Status GzipInflater::finish() const {
  if (inMember_) {
    return Error{"unexpected EOF"};
  }
  return success();
}

}  // namespace waygate::client
