/*
 * Writes a channel page as compact bytes and reads it back: a header, the message count, the entry
 * count, then link, picture and title of each entry, each text preceded by its length. Encoder and
 * decoder must keep the same order, as no field is labelled. Decoding yields a whole page or
 * nothing.
 */
#include "search/channel_page_codec.hpp"

#include <cstdint>

namespace waygate::search {
namespace {

constexpr std::string_view kHeader{"WGP\x01", 4};
constexpr int kMaxNumberBytes = 10;  // 64 bits in 7-bit groups

// Low seven bits first, with the top bit set on each byte but the last: 300 becomes 0xAC 0x02, and
// anything below 128 takes one byte.
void putNumber(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size());
  out.append(text);
}

// Reads from the front of `in`, which shrinks past what was read.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  std::optional<std::uint64_t> number() {
    std::uint64_t value = 0;
    for (int i = 0; i < kMaxNumberBytes && !in_.empty(); ++i) {
      const auto byte = static_cast<std::uint8_t>(in_.front());
      in_.remove_prefix(1);
      const std::uint64_t bits = byte & 0x7fU;
      // The tenth byte is shifted by 63, which leaves room for a single bit; a larger value would
      // lose its upper bits.
      if (i == kMaxNumberBytes - 1 && bits > 1) {
        return std::nullopt;  // past 64 bits
      }
      value |= bits << (7 * i);
      if ((byte & 0x80U) == 0) {
        return value;
      }
    }
    // The input ended in the middle of a number, or the tenth byte still announced another.
    return std::nullopt;
  }

  bool text(std::string& out) {
    std::optional<std::uint64_t> size = number();
    // The length comes from the input, so it is held against what is left before anything is
    // copied.
    if (!size || *size > in_.size()) {
      return false;
    }
    out.assign(in_.substr(0, *size));
    in_.remove_prefix(*size);
    return true;
  }

  std::size_t left() const { return in_.size(); }

 private:
  std::string_view in_;
};

}  // namespace

std::string encodeChannelPage(const ChannelPage& page) {
  std::string out(kHeader);
  putNumber(out, page.messageCount);
  putNumber(out, page.entries.size());
  for (const PageEntry& entry : page.entries) {
    putText(out, entry.link);
    putText(out, entry.picture);
    putText(out, entry.title);
  }
  return out;
}

std::optional<ChannelPage> decodeChannelPage(std::string_view bytes) {
  if (!bytes.starts_with(kHeader)) {
    return std::nullopt;
  }
  Reader in(bytes.substr(kHeader.size()));
  ChannelPage page;
  std::optional<std::uint64_t> messages = in.number();
  std::optional<std::uint64_t> entries = in.number();
  // Every entry takes at least three bytes, so a count past that is a lie; checked before the
  // count reserves anything.
  if (!messages || !entries || *entries > in.left() / 3) {
    return std::nullopt;
  }
  page.messageCount = *messages;
  // With 300 bytes left, at most 100 entries are made here.
  page.entries.resize(*entries);
  for (PageEntry& entry : page.entries) {
    if (!in.text(entry.link) || !in.text(entry.picture) || !in.text(entry.title)) {
      return std::nullopt;
    }
  }
  // Bytes after the last entry mean this is not what the encoder wrote, so the page is refused
  // even though every field could be read.
  if (in.left() != 0) {
    return std::nullopt;
  }
  return page;
}

}  // namespace waygate::search
