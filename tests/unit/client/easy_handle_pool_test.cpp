#include "client/easy_handle_pool.hpp"

#include <gtest/gtest.h>

namespace waygate::client {
namespace {

char* privateOf(CURL* handle) {
  char* value = nullptr;
  curl_easy_getinfo(handle, CURLINFO_PRIVATE, &value);
  return value;
}

TEST(EasyHandlePool, AHandleGivenBackComesOutAgainWithItsOptionsReset) {
  EasyHandlePool pool(1);
  CURL* first = pool.take();
  char marker[] = "transfer";
  curl_easy_setopt(first, CURLOPT_PRIVATE, static_cast<void*>(marker));
  pool.giveBack(first);

  CURL* again = pool.take();
  EXPECT_EQ(again, first);
  EXPECT_EQ(privateOf(again), nullptr);
  CURL* fresh = pool.take();  // the pool is empty: a new handle
  EXPECT_NE(fresh, again);
  pool.giveBack(again);
  pool.giveBack(fresh);  // past the capacity: cleaned up at once (LeakSanitizer would tell)
  EXPECT_EQ(pool.take(), again);
  pool.giveBack(again);
}

}  // namespace
}  // namespace waygate::client
