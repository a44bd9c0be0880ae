#include "client/gzip_inflater.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_http.hpp"

namespace waygate::client {
namespace {

// Feeds `compressed` in pieces of `feedSize` and collects the output, checking the step bound.
Result<std::string> inflateAll(const std::string& compressed, std::size_t feedSize,
                               std::size_t step = 1024) {
  GzipInflater inflater(step);
  std::string out;
  for (std::size_t at = 0; at < compressed.size(); at += feedSize) {
    inflater.feed(std::string_view(compressed).substr(at, feedSize));
    while (!inflater.needsInput()) {
      auto piece = inflater.inflate();
      if (!piece) {
        return Error{piece.error()};
      }
      EXPECT_LE(piece->size(), step);
      out.append(*piece);
    }
  }
  if (auto ok = inflater.finish(); !ok) {
    return Error{ok.error()};
  }
  return out;
}

TEST(GzipInflater, DecodesInBoundedStepsWhateverTheInputPieces) {
  const std::string plain = fakes::patternBytes(0, 100'000) + std::string(300'000, 'z');
  const std::string compressed = fakes::gzipCompress(plain);
  for (std::size_t feed : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, compressed.size()}) {
    auto out = inflateAll(compressed, feed);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(*out, plain) << "fed " << feed;
  }
}

TEST(GzipInflater, DecodesConcatenatedMembers) {
  auto out = inflateAll(fakes::gzipCompress("one ") + fakes::gzipCompress("two"), 5);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "one two");
}

TEST(GzipInflater, NoInputAtAllIsAnEmptyBody) {
  GzipInflater inflater;
  EXPECT_TRUE(inflater.needsInput());
  EXPECT_TRUE(inflater.finish().ok());
}

struct CorruptCase {
  const char* name;
  std::string compressed;
  const char* error;

  friend void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }
};

class CorruptGzip : public testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptGzip, FailsWithTheCause) {
  auto out = inflateAll(GetParam().compressed, 3);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().substr(0, std::string(GetParam().error).size()), GetParam().error);
}

std::string withFlippedByte(std::string text, std::size_t fromEnd) {
  text[text.size() - fromEnd] = static_cast<char>(text[text.size() - fromEnd] ^ 0x55);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CorruptGzip,
    testing::Values(CorruptCase{"NotGzip", "plain text, not gzip", "gzip: invalid header"},
                    CorruptCase{"Truncated",
                                fakes::gzipCompress(std::string(5000, 'a')).substr(0, 12),
                                "unexpected EOF"},
                    CorruptCase{"BadChecksum",
                                withFlippedByte(fakes::gzipCompress("hello world"), 6),
                                "gzip: invalid checksum"},
                    CorruptCase{"TrailingGarbage", fakes::gzipCompress("x") + "garbage",
                                "gzip: invalid header"}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

}  // namespace
}  // namespace waygate::client
