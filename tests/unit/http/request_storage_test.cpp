#include "http/request_storage.hpp"

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <string>

namespace waygate::http {
namespace {

// The body of a last request: the next must not point at it.
class GoneBody : public BodyReader {
 public:
  boost::asio::awaitable<Result<std::size_t>> read(boost::asio::mutable_buffer) override {
    co_return std::size_t{0};
  }
  void cancel() override {}
};

// Every text and fact of the last request, with `size` bytes in each text.
void fill(RequestStorage& storage, std::size_t size, BodyReader& body) {
  Request& request = storage.nextRequest();
  for (std::string* text : {&request.method, &request.target, &request.scheme, &request.path,
                            &request.rawQuery, &request.host, &request.clientAddress}) {
    text->assign(size, 'x');
  }
  request.version = 10;
  request.headers.add("X-Last", "1");
  request.hasBody = true;
  request.body = &body;
}

TEST(RequestStorage, NextRequestIsEmptyAsANewOne) {
  RequestStorage storage;
  GoneBody body;
  fill(storage, 100, body);
  const Request& next = storage.nextRequest();
  const Request fresh;
  for (auto [got, want] : {std::pair{&next.method, &fresh.method},
                           {&next.target, &fresh.target},
                           {&next.scheme, &fresh.scheme},
                           {&next.path, &fresh.path},
                           {&next.rawQuery, &fresh.rawQuery},
                           {&next.host, &fresh.host},
                           {&next.clientAddress, &fresh.clientAddress}}) {
    EXPECT_EQ(*got, *want);
  }
  EXPECT_EQ(next.version, fresh.version);
  EXPECT_TRUE(next.headers.empty());
  EXPECT_EQ(next.hasBody, fresh.hasBody);
  EXPECT_EQ(next.body, nullptr);
}

// Ordinary texts keep their storage for the next request; a huge one gives it back.
TEST(RequestStorage, KeepsStorageUpToTheBound) {
  struct Case {
    std::size_t size;
    bool kept;
  };
  for (const Case c : {Case{100, true}, Case{RequestStorage::kKeptCapacity, true},
                       Case{RequestStorage::kKeptCapacity + 1, false}}) {
    RequestStorage storage;
    GoneBody body;
    fill(storage, c.size, body);
    Request& next = storage.nextRequest();
    for (const std::string* text : {&next.target, &next.path, &next.rawQuery}) {
      if (c.kept) {
        EXPECT_GE(text->capacity(), c.size) << c.size;
      } else {
        EXPECT_LE(text->capacity(), RequestStorage::kKeptCapacity) << c.size;
      }
    }
  }
}

}  // namespace
}  // namespace waygate::http
