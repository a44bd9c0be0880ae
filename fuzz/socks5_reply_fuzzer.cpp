// What the outbound client reads from a SOCKS5 proxy: the method it chose, its verdict on the
// credentials and its answer to CONNECT. Reading never looks past the bytes it was given, and a
// reply is accepted only when it is whole and says "succeeded".
#include "client/socks5_messages.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace waygate::client;
  using waygate::fuzz::require;
  const std::string_view reply = waygate::fuzz::asText(data, size);
  if (auto method = socks5::chosenMethod(reply)) {
    require(size >= 2 && (*method == socks5::kNoAuthentication || *method == socks5::kUserPassword),
            "only an offered method is accepted");
  }
  if (socks5::credentialsAccepted(reply)) {
    require(size >= 2 && data[0] == 1 && data[1] == 0, "only a success accepts the credentials");
  }
  if (auto length = socks5::connectReplyLength(reply)) {
    require(*length >= 4 + 1 + 2 && *length <= 4 + 1 + 255 + 2,
            "a reply's length is within the protocol");
    if (socks5::connectSucceeded(reply)) {
      require(size >= *length && data[1] == 0, "only a whole success is accepted");
    }
  } else {
    require(!socks5::connectSucceeded(reply), "a reply of unknown length is never accepted");
  }
  return 0;
}
