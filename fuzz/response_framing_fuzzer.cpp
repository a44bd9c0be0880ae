// What the outbound client reads from an upstream or a proxy: an answer's head and its body framing
// (lengths, chunked, delimited by the close), or a head alone (the answer to HEAD or CONNECT). The
// first byte of the input says how the rest is cut into reads and whether a body is expected; the
// answer must read the same however it is cut.
#include <boost/asio/buffer.hpp>
#include <string>

#include "client/response_parser.hpp"
#include "fuzz_input.hpp"

namespace {

using waygate::client::ResponseParser;
using waygate::fuzz::require;

struct Reading {
  std::string head;
  std::string body;
  std::string error;
  bool ended = false;
};

Reading read(std::string_view input, std::size_t step, bool toHead) {
  Reading reading;
  ResponseParser parser({4096, 50}, toHead);
  boost::beast::flat_buffer buffer;
  while (!reading.ended && reading.error.empty()) {
    auto event = parser.advance(buffer);
    if (!event) {
      reading.error = event.error();
      break;
    }
    switch (*event) {
      case ResponseParser::Event::body:
        reading.body.append(parser.piece());
        break;
      case ResponseParser::Event::end:
        reading.ended = true;
        break;
      case ResponseParser::Event::head:
        reading.head = parser.head().statusText;
        for (const auto& entry : parser.head().headers) {
          require(!entry.values.empty(), "a header has a value");
          reading.head.append("|").append(entry.name);
        }
        break;
      case ResponseParser::Event::needMore: {
        if (input.empty()) {
          auto end = parser.finish();
          reading.ended = end.ok();
          reading.error = end ? "" : end.error();
          break;
        }
        const std::string_view piece = input.substr(0, step);
        input.remove_prefix(piece.size());
        auto space = buffer.prepare(piece.size());
        boost::asio::buffer_copy(space, boost::asio::buffer(piece));
        buffer.commit(piece.size());
        break;
      }
    }
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool toHead = (data[0] & 0x80) != 0;
  const std::size_t step = (data[0] & 0x7f) + 1;
  const std::string_view answer = waygate::fuzz::asText(data + 1, size - 1);
  const Reading whole = read(answer, answer.size() + 1, toHead);
  const Reading pieces = read(answer, step, toHead);
  require(whole.head == pieces.head, "the head reads the same however it arrives");
  require(whole.body == pieces.body, "the body reads the same however it arrives");
  require(whole.error == pieces.error, "a fault reads the same however it arrives");
  require(whole.ended == pieces.ended, "the end comes the same however it arrives");
  require(whole.body.size() <= answer.size(), "no body byte comes from nowhere");
  require(!toHead || whole.body.empty(), "the answer to HEAD or CONNECT has no body");
  return 0;
}
