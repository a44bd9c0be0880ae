#include "dns/fd_watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace waygate::dns {
namespace {

// A descriptor the loop refuses is an error to handle, not an exception: c-ares asks for its
// sockets to be watched from a callback that must not throw.
TEST(FdWatcher, ADescriptorTheLoopRefusesIsAnErrorCode) {
  boost::asio::io_context loop;
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);  // a descriptor that no longer exists
  boost::system::error_code ec;
  std::shared_ptr<FdWatcher> watcher;
  EXPECT_NO_THROW(watcher = FdWatcher::create(
                      loop, fd, [](int, bool) {}, ec));
  EXPECT_EQ(watcher, nullptr);
  EXPECT_TRUE(ec);
}

}  // namespace
}  // namespace waygate::dns
