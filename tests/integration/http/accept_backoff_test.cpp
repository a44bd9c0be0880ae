// The service binary out of file descriptors: accepting fails while new connections wait in the
// listen backlog, and both listeners (the service's port and the metrics one) wait before trying
// again instead of spinning on the failure; once descriptors are free, both serve again.
#include <dirent.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/raw_http.hpp"

namespace waygate {
namespace {

using namespace std::chrono_literals;

std::size_t descriptorsOf(pid_t pid) {
  std::size_t count = 0;
  if (DIR* dir = opendir(fmt::format("/proc/{}/fd", pid).c_str())) {
    while (const dirent* entry = readdir(dir)) {
      count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(dir);
  }
  return count;
}

// User and system time the process has used, in seconds.
double cpuSecondsOf(pid_t pid) {
  std::ifstream file(fmt::format("/proc/{}/stat", pid));
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i < 14; ++i) {
    fields >> field;
  }
  double user = 0;
  double system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Sets the soft limit only, so that the limit can be raised again without privileges.
void limitDescriptors(pid_t pid, rlim_t soft) {
  rlimit limit{};
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0);
  limit.rlim_cur = soft;
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);
}

TEST(AcceptBackoff, ListenersOutOfDescriptorsWaitInsteadOfSpinning) {
  const unsigned short port = testing::freePort();
  const unsigned short metricsPort = testing::freePort();
  testing::ChildProcess child({WAYGATE_BINARY, "-port", std::to_string(port)},
                              {{"WAYGATE_MODE", "release"},
                               {"WAYGATE_METRICS_ADDR", fmt::format("127.0.0.1:{}", metricsPort)}});
  ASSERT_TRUE(testing::waitUntilListening(port));
  ASSERT_TRUE(testing::waitUntilListening(metricsPort));
  std::this_thread::sleep_for(200ms);  // the probes' connections have closed

  rlimit before{};
  ASSERT_EQ(prlimit(child.pid(), RLIMIT_NOFILE, nullptr, &before), 0);
  limitDescriptors(child.pid(), descriptorsOf(child.pid()) + 2);
  std::vector<std::unique_ptr<testing::RawConnection>> waiting;
  for (int i = 0; i < 6; ++i) {
    waiting.push_back(std::make_unique<testing::RawConnection>(i % 2 == 0 ? metricsPort : port));
  }
  std::this_thread::sleep_for(300ms);  // what can be accepted has been
  const double cpuBefore = cpuSecondsOf(child.pid());
  std::this_thread::sleep_for(1s);
  EXPECT_LT(cpuSecondsOf(child.pid()) - cpuBefore, 0.2);

  limitDescriptors(child.pid(), before.rlim_cur);
  waiting.clear();
  EXPECT_EQ(testing::rawExchange(port, testing::getRequest("/md5/")).status, 200);
  EXPECT_EQ(testing::rawExchange(metricsPort, testing::getRequest("/metrics")).status, 200);
  EXPECT_EQ(child.stop().exitStatus, 0);
}

}  // namespace
}  // namespace waygate
