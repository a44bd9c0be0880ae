/*
 * Checks that gzip, deflate, brotli and zstd bodies decode in bounded steps and fail with the
 * expected error. Most tests go through decodeAll, which feeds a piece, pulls steps until an empty
 * one, and asks finish at the end whether the stream was complete. One suite repeats the common
 * rules for each coding; two tables pair broken input with its error text, and Content-Encoding
 * lists with the decoder they give. The remaining tests cover joined streams, trailing bytes,
 * brotli windows and the deflate wrapper.
 */
#include "base/content_decoder.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/brotli_decoder.hpp"
#include "base/zlib_decoder.hpp"
#include "base/zstd_decoder.hpp"
#include "fakes/content_encoding.hpp"
#include "fakes/fake_http.hpp"

namespace waygate {
namespace {

using fakes::encodeContent;

// The 400,000-byte round trip needs at least 391 steps of this size, so one piece of input can
// take many pulls.
constexpr std::size_t kStep = 1024;

// The decoder of one coding as the tests name it ("deflate-raw" is sent as "deflate").
std::unique_ptr<ContentDecoder> decoderOf(std::string_view coding, std::size_t step = kStep) {
  auto decoder = makeContentDecoder(coding == "deflate-raw" ? "deflate" : coding, step);
  // Success can also carry a null pointer, which means there is nothing to decode; that would be
  // wrong for a real coding.
  EXPECT_TRUE(decoder.ok() && *decoder != nullptr) << coding;
  return decoder.ok() ? std::move(*decoder) : nullptr;
}

// Feeds `encoded` in pieces of `feedSize`, pulling every decoded step before the next piece (as
// the proxy does), and checks the step bound and that a decoder that answers empty wants input.
Result<std::string> decodeAll(ContentDecoder& decoder, std::string_view encoded,
                              std::size_t feedSize, std::size_t step = kStep) {
  std::string out;
  // feedSize must be above zero or the loop would not advance. The last piece may be shorter, and
  // empty input skips the loop, leaving the verdict to finish.
  for (std::size_t at = 0; at < encoded.size(); at += feedSize) {
    decoder.feed(encoded.substr(at, feedSize));
    while (true) {
      auto piece = decoder.decode();
      if (!piece) {
        return Error{piece.error()};
      }
      // An empty piece ends only this round of pulling, not the body: the outer loop goes on with
      // the next input.
      if (piece->empty()) {
        EXPECT_TRUE(decoder.needsInput());
        break;
      }
      EXPECT_LE(piece->size(), step);
      out.append(*piece);
    }
  }
  // Until this call nothing tells the decoder that no more input will come, so a single coding cut
  // short can be reported only here.
  if (auto ok = decoder.finish(); !ok) {
    return Error{ok.error()};
  }
  return out;
}

// The parameter names the coding for both encodeContent and decoderOf, so a test of this suite
// runs once for each name listed below.
class EveryCoding : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Codings, EveryCoding,
                         testing::Values("gzip", "deflate", "deflate-raw", "br", "zstd"));

TEST_P(EveryCoding, RoundTripsWhateverTheInputPieces) {
  const std::string plain = fakes::patternBytes(0, 100'000) + std::string(300'000, 'z');
  const std::string encoded = encodeContent(GetParam(), plain);
  // One byte at a time splits whatever spans several bytes, such as headers and checksums; the
  // last size hands over everything at once.
  for (std::size_t feed : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, encoded.size()}) {
    auto decoder = decoderOf(GetParam());
    auto out = decodeAll(*decoder, encoded, feed);
    ASSERT_TRUE(out.ok()) << out.error();
    // Comparing inside EXPECT_TRUE keeps 400,000 bytes of text out of the failure message.
    EXPECT_TRUE(*out == plain) << "fed " << feed;
  }
}

// A small input that expands a thousandfold still comes out one bounded step per call.
TEST_P(EveryCoding, HighlyCompressibleInputDecodesInBoundedSteps) {
  constexpr std::size_t kPlain = std::size_t{64} << 20;
  const std::string encoded = encodeContent(GetParam(), std::string(kPlain, '\0'));
  // Makes sure the input really is tiny: 64 MiB of zeros must encode to less than 134,217 bytes.
  ASSERT_LT(encoded.size(), kPlain / 500);
  auto decoder = decoderOf(GetParam(), ContentDecoder::kDefaultStep);
  // All input is given at once, so the first empty piece below means that everything has been
  // decoded.
  decoder->feed(encoded);
  std::size_t total = 0;
  std::size_t steps = 0;
  bool allZero = true;
  while (true) {
    auto piece = decoder->decode();
    ASSERT_TRUE(piece.ok()) << piece.error();
    if (piece->empty()) {
      break;
    }
    ASSERT_LE(piece->size(), ContentDecoder::kDefaultStep);
    // Each piece is checked as it comes, so the test need not hold the 64 MiB of output.
    allZero = allZero && piece->find_first_not_of('\0') == std::string_view::npos;
    total += piece->size();
    ++steps;
  }
  EXPECT_TRUE(decoder->finish().ok());
  EXPECT_EQ(total, kPlain);
  EXPECT_TRUE(allZero);
  EXPECT_GE(steps, kPlain / ContentDecoder::kDefaultStep);
}

TEST_P(EveryCoding, TruncatedInputIsAnUnexpectedEof) {
  const std::string encoded = encodeContent(GetParam(), fakes::patternBytes(0, 50'000));
  // In gzip, all but the last byte holds the whole text and lacks only part of the trailer, and
  // that must fail as well.
  for (std::size_t keep : {std::size_t{1}, encoded.size() / 2, encoded.size() - 1}) {
    auto decoder = decoderOf(GetParam());
    auto out = decodeAll(*decoder, std::string_view(encoded).substr(0, keep), 3);
    ASSERT_FALSE(out.ok()) << "kept " << keep;
    EXPECT_EQ(out.error(), "unexpected EOF") << "kept " << keep;
  }
}

// No bytes at all is a valid empty body, whereas a stream cut after its first byte is an error.
TEST_P(EveryCoding, NoInputAtAllIsAnEmptyBody) {
  auto decoder = decoderOf(GetParam());
  EXPECT_TRUE(decoder->needsInput());
  auto out = decodeAll(*decoder, "", 1);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "");
}

// XOR with a non-zero value changes each of the 64 bytes. Only failure is checked, not its text,
// as the codings notice damage differently: raw deflate has no checksum, so there the stream
// itself must stop making sense.
TEST_P(EveryCoding, CorruptInputFailsBeforeTheEnd) {
  std::string encoded = encodeContent(GetParam(), fakes::patternBytes(0, 50'000));
  for (std::size_t i = encoded.size() / 3; i < encoded.size() / 3 + 64; ++i) {
    encoded[i] = static_cast<char>(encoded[i] ^ 0x5a);
  }
  auto decoder = decoderOf(GetParam());
  auto out = decodeAll(*decoder, encoded, 4096);
  EXPECT_FALSE(out.ok());
}

struct CorruptCase {
  const char* name;
  const char* coding;
  std::string encoded;
  // The start of the expected message, not all of it: "zstd: " accepts whatever that decoder goes
  // on to say.
  const char* error;

  // Google Test finds this by argument-dependent lookup and prints the case's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }
};

class CorruptEncoding : public testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptEncoding, FailsWithTheCause) {
  auto decoder = decoderOf(GetParam().coding);
  auto out = decodeAll(*decoder, GetParam().encoded, 3);
  ASSERT_FALSE(out.ok());
  // Cuts the actual message to the length of the expected one; for "zstd: " six characters are
  // compared.
  EXPECT_EQ(out.error().substr(0, std::string(GetParam().error).size()), GetParam().error);
}

// fromEnd counts from 1, the last byte, up to the length of the text. A gzip member ends with four
// checksum bytes and four length bytes, so 6 hits the checksum; a zlib stream ends with its four
// checksum bytes, so 2 does.
std::string withFlippedByte(std::string text, std::size_t fromEnd) {
  text[text.size() - fromEnd] = static_cast<char>(text[text.size() - fromEnd] ^ 0x55);
  return text;
}

// The gzip texts are those of the outbound client's own gzip reading.
INSTANTIATE_TEST_SUITE_P(
    Table, CorruptEncoding,
    testing::Values(
        CorruptCase{"GzipNotGzip", "gzip", "plain text, not gzip", "gzip: invalid header"},
        CorruptCase{"GzipBadChecksum", "gzip", withFlippedByte(encodeContent("gzip", "hello"), 6),
                    "gzip: invalid checksum"},
        CorruptCase{"GzipTrailingGarbage", "gzip", encodeContent("gzip", "x") + "garbage",
                    "gzip: invalid header"},
        CorruptCase{"ZlibBadChecksum", "deflate",
                    withFlippedByte(encodeContent("deflate", "hello"), 2),
                    "zlib: invalid checksum"},
        // Window bits 1 000 001: the large window of a format apart from RFC 7932.
        CorruptCase{"NotBrotli", "br", std::string(16, '\x11'), "brotli: corrupt input: "},
        CorruptCase{"NotZstd", "zstd", "plain text, not zstd", "zstd: "},
        CorruptCase{"ZstdWindowPastTheLimit", "zstd",
                    // A frame header asking for a 1 GiB window (window descriptor 0xa0).
                    std::string("\x28\xb5\x2f\xfd\x00\xa0\x00\x00\x00\x00", 10),
                    "zstd: Frame requires too much memory for decoding"}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

TEST(GzipDecoding, ConcatenatedMembersDecodeOneAfterAnother) {
  ZlibDecoder decoder(ZlibDecoder::Format::gzip, kStep);
  // Pieces of five bytes need not line up with the members, so one piece may hold the end of the
  // first and the start of the second.
  auto out = decodeAll(decoder, encodeContent("gzip", "one ") + encodeContent("gzip", "two"), 5);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "one two");
}

// The end of a frame is not the end of the body here: the decoder has to start afresh on the bytes
// that follow, unlike deflate and brotli below.
TEST(ZstdDecoding, ConcatenatedFramesDecodeOneAfterAnother) {
  ZstdDecoder decoder(kStep);
  auto out = decodeAll(decoder, encodeContent("zstd", "one ") + encodeContent("zstd", "two"), 5);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "one two");
}

// As browsers do, the end of a deflate or brotli stream is the end of the body.
TEST(StreamDecoding, BytesAfterTheEndOfADeflateOrBrotliStreamAreIgnored) {
  // Gzip is left out because bytes after a member are read as the next member there; the
  // GzipTrailingGarbage case expects an error for them.
  for (const char* coding : {"deflate", "deflate-raw", "br"}) {
    auto decoder = decoderOf(coding);
    auto out = decodeAll(*decoder, encodeContent(coding, "the body") + "trailing junk", 4);
    ASSERT_TRUE(out.ok()) << coding << ": " << out.error();
    EXPECT_EQ(*out, "the body") << coding;
  }
}

// The window a brotli stream declares is held in memory while it is decoded: up to 8 MiB, as for
// zstd, and no more, whatever the body's size.
TEST(BrotliDecoding, WindowsUpTo8MiBDecodeAndLargerOnesAreRefused) {
  const std::string plain = fakes::patternBytes(0, 50'000);
  // These sizes cover the one-bit (16), four-bit (18 to 24) and seven-bit (10, 17) forms of the
  // window field. A window is 2^bits less 16 bytes, so 23 stays just under 8 MiB and 24 just under
  // 16 MiB. The body is 50,000 bytes each time, so a refusal rests on the declared window alone.
  for (int windowBits : {10, 16, 17, 18, 22, 23, 24}) {
    SCOPED_TRACE(windowBits);
    const std::string encoded = fakes::brotliWithWindow(plain, windowBits);
    BrotliDecoder decoder(kStep);
    auto out = decodeAll(decoder, encoded, 1);
    if (windowBits <= BrotliDecoder::kWindowBitsMax) {
      ASSERT_TRUE(out.ok()) << out.error();
      EXPECT_EQ(*out, plain);
    } else {
      ASSERT_FALSE(out.ok());
      EXPECT_EQ(out.error(), "brotli: window larger than 8 MiB");
    }
  }
}

// Raw deflate is told from zlib's wrapper by the first two bytes, however they arrive.
TEST(DeflateDecoding, WrapperIsSeenWhenTheFirstBytesArriveOneByOne) {
  for (const char* coding : {"deflate", "deflate-raw"}) {
    ZlibDecoder decoder(ZlibDecoder::Format::deflate, kStep);
    // After the first byte the wrapper is still undecided, so decode has to answer empty and ask
    // for input rather than fail.
    auto out = decodeAll(decoder, encodeContent(coding, "abc abc abc"), 1);
    ASSERT_TRUE(out.ok()) << coding << ": " << out.error();
    EXPECT_EQ(*out, "abc abc abc") << coding;
  }
}

struct FactoryCase {
  const char* name;
  const char* contentEncoding;
  // What decodes it: encoded with these codings, in order; "" when there is nothing to decode.
  std::vector<std::string> applied;
  // Rows that leave this out expect success. A row that sets it is checked for the error alone,
  // and its applied list is not used.
  const char* error = "";

  friend void PrintTo(const FactoryCase& c, std::ostream* os) { *os << c.name; }
};

class ContentDecoderFactory : public testing::TestWithParam<FactoryCase> {};

TEST_P(ContentDecoderFactory, ReadsTheContentEncodingList) {
  const FactoryCase& c = GetParam();
  auto decoder = makeContentDecoder(c.contentEncoding);
  if (*c.error != '\0') {
    ASSERT_FALSE(decoder.ok());
    EXPECT_EQ(decoder.error(), c.error);
    return;
  }
  ASSERT_TRUE(decoder.ok()) << decoder.error();
  if (c.applied.empty()) {
    EXPECT_EQ(*decoder, nullptr);
    return;
  }
  ASSERT_NE(*decoder, nullptr);
  const std::string plain = fakes::patternBytes(0, 30'000);
  std::string encoded = plain;
  // The header lists codings in the order they were applied, so encoding follows the list: "gzip,
  // br" gives brotli around gzip, and the decoder has to undo brotli first.
  for (const std::string& coding : c.applied) {
    encoded = encodeContent(coding, encoded);
  }
  // The factory was called without a step, so the bound to check is the default one and not kStep.
  auto out = decodeAll(**decoder, encoded, 100, ContentDecoder::kDefaultStep);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_TRUE(*out == plain);
}

// Identity and empty elements add no decoder: "identity, ,gzip," has four elements but needs only
// gzip. Two stacked codings pass and three are refused, even when all are known.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentDecoderFactory,
    testing::Values(
        FactoryCase{"Gzip", "gzip", {"gzip"}}, FactoryCase{"XGzipAnyCase", "X-GZip", {"gzip"}},
        FactoryCase{"Deflate", "deflate", {"deflate"}}, FactoryCase{"Brotli", " br ", {"br"}},
        FactoryCase{"Zstd", "ZSTD", {"zstd"}}, FactoryCase{"Empty", "", {}},
        FactoryCase{"Identity", "identity", {}},
        FactoryCase{"IdentityAndEmptyElementsSkipped", "identity, ,gzip,", {"gzip"}},
        FactoryCase{"StackedDecodedLastAppliedFirst", "gzip, br", {"gzip", "br"}},
        FactoryCase{"StackedZstdOverDeflate", "deflate,zstd", {"deflate", "zstd"}},
        FactoryCase{"Unknown", "xz", {}, "unsupported content coding \"xz\""},
        FactoryCase{"UnknownUnderAKnownOne",
                    "compress, gzip",
                    {},
                    "unsupported content coding \"compress\""},
        FactoryCase{
            "TooManyStacked", "gzip, gzip, gzip", {}, "more than 2 stacked content codings"}),
    [](const testing::TestParamInfo<FactoryCase>& info) { return info.param.name; });

TEST(StackedDecoding, TruncatedInnerCodingIsAnUnexpectedEof) {
  // A complete brotli stream around a gzip member that was cut short.
  const std::string inner = encodeContent("gzip", fakes::patternBytes(0, 5000));
  auto decoder = makeContentDecoder("gzip, br");
  ASSERT_TRUE(decoder.ok() && *decoder != nullptr);
  // Brotli ends properly here, so the error has to come from the gzip layer inside it, which got
  // only half of its member.
  auto out = decodeAll(**decoder, encodeContent("br", inner.substr(0, inner.size() / 2)), 64);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "unexpected EOF");
}

}  // namespace
}  // namespace waygate
