// The service binary from the outside: flags, start-up lines, exit statuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "fakes/fake_http.hpp"
#include "fakes/fake_http_server.hpp"
#include "support/process.hpp"
#include "support/raw_http.hpp"

namespace waygate {
namespace {

using testing::ChildProcess;
using testing::runProcess;

const std::string kUsage = "Usage of " WAYGATE_BINARY
                           ":\n"
                           "  -port string\n"
                           "    \tserver port (default \"9999\")\n"
                           "  -proxy string\n"
                           "    \thttp proxy url, e.g. http://127.0.0.1:7890\n";

struct ExitCase {
  std::vector<std::string> args;
  int status;
  std::string err;
};

TEST(CommandLine, HelpAndErrorsPrintTheUsageScreenAndExit) {
  const ExitCase cases[] = {
      {{"-h"}, 0, kUsage},
      {{"-help"}, 0, kUsage},
      {{"--help"}, 0, kUsage},
      {{"-verbose"}, 2, "flag provided but not defined: -verbose\n" + kUsage},
      {{"-port=1", "--bogus=2"}, 2, "flag provided but not defined: -bogus\n" + kUsage},
      {{"-port"}, 2, "flag needs an argument: -port\n" + kUsage},
      {{"-proxy", "http://p:1", "-port"}, 2, "flag needs an argument: -port\n" + kUsage},
  };
  for (const ExitCase& c : cases) {
    std::vector<std::string> argv{WAYGATE_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = runProcess(argv);
    EXPECT_EQ(result.exitStatus, c.status) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
    EXPECT_EQ(result.out, "") << c.args[0];
  }
}

TEST(Startup, LogsTheProxyLineBeforeTheListeningLineAndServesHealth) {
  const unsigned short port = testing::freePort();
  ChildProcess child({WAYGATE_BINARY, "--proxy", "http://127.0.0.1:9", "-port",
                      std::to_string(port), "ignored", "-port", "1"});
  ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
  auto health = testing::rawExchange(port, testing::getRequest("/md5/"));
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, R"({"status":"healthy"})");
  EXPECT_TRUE(child.waitForOutput("[WAYGATE] "));  // the access line follows the answer
  auto result = child.stop();

  auto proxyLine = result.err.find("使用代理: http://127.0.0.1:9\n");
  auto listenLine = result.err.find(fmt::format("服务启动，监听端口 {} ...\n", port));
  ASSERT_NE(proxyLine, std::string::npos) << result.err;
  ASSERT_NE(listenLine, std::string::npos) << result.err;
  EXPECT_LT(proxyLine, listenLine);
  EXPECT_NE(result.err.find("main.cpp:"), std::string::npos);

  // The HTTP layer's own lines, on standard output, in order.
  std::vector<std::string> expected = {
      "[WAYGATE-debug] [WARNING] Creating a router",
      "[WAYGATE-debug] [WARNING] Running in \"debug\" mode",
      "[WAYGATE-debug] GET    /md5/                     --> ",
      "[WAYGATE-debug] GET    /                         --> ",
      "[WAYGATE-debug] GET    /api/proxy                --> ",
      "[WAYGATE-debug] GET    /api/proxy/*proxyPath     --> ",
      fmt::format("[WAYGATE-debug] Listening and serving HTTP on :{}\n", port),
      "[WAYGATE] ",
  };
  size_t at = 0;
  for (const std::string& piece : expected) {
    auto found = result.out.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\nin:\n" << result.out;
    at = found + piece.size();
  }
  EXPECT_NE(result.out.find("(3 handlers)\n"), std::string::npos);
  // Without WAYGATE_METRICS_ADDR, no metrics listener.
  EXPECT_EQ(result.out.find("metrics"), std::string::npos) << result.out;
}

// The proxy's password shows as "***" in the start-up line and in the error objects of requests
// that fail because of the setting (here a port of 0), and nowhere in either output.
TEST(Startup, TheProxyPasswordNeverShows) {
  const unsigned short port = testing::freePort();
  ChildProcess child(
      {WAYGATE_BINARY, "-proxy", "http://user:s3cret@127.0.0.1:0", "-port", std::to_string(port)});
  ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
  auto failed = testing::rawExchange(port, testing::getRequest("/api/proxy/http://127.0.0.1:1/x"));
  EXPECT_EQ(failed.status, 500);
  EXPECT_NE(failed.body.find("http://user:***@127.0.0.1:0"), std::string::npos) << failed.body;
  EXPECT_EQ(failed.body.find("s3cret"), std::string::npos) << failed.body;
  auto result = child.stop();
  EXPECT_NE(result.err.find("使用代理: http://user:***@127.0.0.1:0\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("s3cret"), std::string::npos) << result.out;
}

// A proxy URL of a scheme the service cannot use does not stop it (callers may depend on that),
// but says once at start why every outbound request will fail.
TEST(Startup, AnUnusableProxyIsNamedInOneWarningAtStart) {
  const struct {
    std::string proxy;
    std::string warning;  // empty: none
  } cases[] = {
      {"ftp://127.0.0.1:21",
       "警告: 代理不可用，所有外发请求都会失败: unsupported proxy scheme \"ftp\"\n"},
      {"socks4://u:pw@127.0.0.1:1080",
       "警告: 代理不可用，所有外发请求都会失败: unsupported proxy scheme \"socks4\"\n"},
      {"socks5h://127.0.0.1:1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    const unsigned short port = testing::freePort();
    ChildProcess child({WAYGATE_BINARY, "-proxy", c.proxy, "-port", std::to_string(port)});
    ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
    EXPECT_EQ(testing::rawExchange(port, testing::getRequest("/md5/")).status, 200);
    auto result = child.stop();
    EXPECT_EQ(result.exitStatus, 0);
    const auto count = [&](std::string_view text) {
      std::size_t n = 0;
      for (auto at = result.err.find(text); at != std::string::npos;
           at = result.err.find(text, at + 1)) {
        ++n;
      }
      return n;
    };
    EXPECT_EQ(count("警告"), c.warning.empty() ? 0u : 1u) << result.err;
    if (!c.warning.empty()) {
      EXPECT_EQ(count(c.warning), 1u) << result.err;
    }
    EXPECT_EQ(result.err.find(":pw@"), std::string::npos) << result.err;
  }
}

TEST(Startup, NoProxyFlagMeansNoProxyLine) {
  const unsigned short port = testing::freePort();
  ChildProcess child({WAYGATE_BINARY, "-port=" + std::to_string(port)});
  ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
  auto result = child.stop();
  EXPECT_EQ(result.err.find("使用代理"), std::string::npos);
  EXPECT_NE(result.err.find(fmt::format("服务启动，监听端口 {} ...", port)), std::string::npos);
}

// A port that cannot be listened on is a failure that supervisors and scripts must see.
TEST(Startup, ListeningFailureIsReportedAndExitsWithStatusOne) {
  testing::ChildProcess holder({WAYGATE_BINARY, "-port", "0"});
  ASSERT_TRUE(holder.waitForOutput("Listening and serving HTTP on :"));
  const struct {
    std::string port;
    std::string error;
  } cases[] = {
      {"abc", "[WAYGATE-debug] [ERROR] listen tcp: lookup tcp/abc: unknown port\n"},
      {"99999", "[WAYGATE-debug] [ERROR] listen tcp: address 99999: invalid port\n"},
  };
  for (const auto& c : cases) {
    auto result = runProcess({WAYGATE_BINARY, "-port", c.port});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(fmt::format("服务启动，监听端口 {} ...", c.port)), std::string::npos);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
  // A port already taken.
  const unsigned short taken = testing::freePort();
  ChildProcess first({WAYGATE_BINARY, "-port", std::to_string(taken)});
  ASSERT_TRUE(first.waitForOutput("Listening and serving HTTP on"));
  auto second = runProcess({WAYGATE_BINARY, "-port", std::to_string(taken)});
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_NE(second.err.find("bind: Address already in use"), std::string::npos) << second.err;
}

TEST(Startup, ReleaseModeIsQuietAndAnUnknownModeStopsTheProcess) {
  const unsigned short port = testing::freePort();
  ChildProcess quiet({WAYGATE_BINARY, "-port", std::to_string(port)},
                     {{"WAYGATE_MODE", "release"}});
  ASSERT_TRUE(testing::waitUntilListening(port));
  EXPECT_EQ(testing::rawExchange(port, testing::getRequest("/md5/")).status, 200);
  EXPECT_TRUE(quiet.waitForOutput("[WAYGATE] "));
  auto result = quiet.stop();
  EXPECT_EQ(result.out.find("[WAYGATE-debug]"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[WAYGATE] "), std::string::npos);  // the access log stays

  auto unknown = runProcess({WAYGATE_BINARY}, {{"WAYGATE_MODE", "loud"}});
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_EQ(unknown.err, "unknown WAYGATE_MODE value \"loud\" (known: debug, release)\n");
}

// A setting of the environment that does not parse stops the service before it listens; the Redis
// password is never printed.
TEST(Startup, AnInvalidSettingStopsTheProcess) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string err;
  };
  const Case cases[] = {
      {{{"WAYGATE_SEARCH_CACHE_TTL", "soon"}},
       "invalid WAYGATE_SEARCH_CACHE_TTL value \"soon\": not a duration (a duration such as "
       "\"90s\", \"5m\" or \"1h30m\"; 0 turns the cache off)\n"},
      {{{"WAYGATE_SEARCH_CACHE_TTL", "5m"}, {"WAYGATE_REDIS_URL", "redis://:hunter2@cache:99999"}},
       "invalid WAYGATE_REDIS_URL: the port must be a number from 1 to 65535\n"},
      {{{"WAYGATE_SEARCH_CACHE_TTL", "5m"}, {"WAYGATE_REDIS_URL", "http://:hunter2@cache"}},
       "invalid WAYGATE_REDIS_URL: the scheme must be redis://\n"},
      {{{"WAYGATE_PLAYLIST_PREFIX", "api/proxy/m3u8/"}},
       "invalid WAYGATE_PLAYLIST_PREFIX value \"api/proxy/m3u8/\": a path such as "
       "\"/api/proxy/m3u8/\" or an http(s) URL such as "
       "\"https://proxy.example/api/proxy/m3u8/\"\n"},
  };
  for (const Case& c : cases) {
    auto result = runProcess({WAYGATE_BINARY, "-port", "1"}, c.env);
    EXPECT_EQ(result.exitStatus, 2) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

// With the variable, the metrics have a port of their own; the service's port does not serve
// them.
TEST(Startup, MetricsAreServedOnTheirOwnAddressOnly) {
  const unsigned short port = testing::freePort();
  const unsigned short metricsPort = testing::freePort();
  ChildProcess child({WAYGATE_BINARY, "-port", std::to_string(port)},
                     {{"WAYGATE_METRICS_ADDR", fmt::format("127.0.0.1:{}", metricsPort)}});
  ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
  ASSERT_TRUE(child.waitForOutput(
      fmt::format("[WAYGATE-debug] Serving metrics on 127.0.0.1:{}/metrics\n", metricsPort)));
  EXPECT_EQ(testing::rawExchange(port, testing::getRequest("/md5/")).status, 200);
  // The request is counted once its answer is out, as its access line is written.
  const std::string counted = "waygate_http_requests_total{route=\"/md5/\",status=\"200\"} 1\n";
  testing::RawResponse scrape;
  for (int attempt = 0; attempt < 100; ++attempt) {
    scrape = testing::rawExchange(metricsPort, testing::getRequest("/metrics"));
    if (scrape.body.find(counted) != std::string::npos) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(scrape.status, 200);
  EXPECT_NE(scrape.body.find(counted), std::string::npos) << scrape.body;
  EXPECT_EQ(testing::rawExchange(metricsPort, testing::getRequest("/md5/")).status, 404);
  EXPECT_EQ(testing::rawExchange(port, testing::getRequest("/metrics")).status, 404);
  auto result = child.stop();
  EXPECT_EQ(result.exitStatus, 0);
}

// A metrics address that is not one, or that cannot be listened on, stops the service.
TEST(Startup, AnUnusableMetricsAddressStopsTheProcess) {
  const struct {
    std::string value;
    std::string err;
  } cases[] = {
      {"9100",
       "invalid WAYGATE_METRICS_ADDR value \"9100\": no port (host:port, such as "
       "\"127.0.0.1:9100\" or \":9100\")\n"},
      {"localhost:9100",
       "invalid WAYGATE_METRICS_ADDR value \"localhost:9100\": the host must be empty or an IP "
       "address, an IPv6 address in brackets (host:port, such as \"127.0.0.1:9100\" or "
       "\":9100\")\n"},
  };
  for (const auto& c : cases) {
    auto result = runProcess({WAYGATE_BINARY, "-port", "1"}, {{"WAYGATE_METRICS_ADDR", c.value}});
    EXPECT_EQ(result.exitStatus, 2) << c.value;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  // Taken by another service: the service's own port is never opened.
  const unsigned short taken = testing::freePort();
  ChildProcess holder({WAYGATE_BINARY, "-port", std::to_string(taken)});
  ASSERT_TRUE(holder.waitForOutput("Listening and serving HTTP on"));
  const unsigned short port = testing::freePort();
  auto result = runProcess({WAYGATE_BINARY, "-port", std::to_string(port)},
                           {{"WAYGATE_METRICS_ADDR", fmt::format("127.0.0.1:{}", taken)}});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(
      result.err.find(fmt::format(
          "WAYGATE_METRICS_ADDR: listen tcp 127.0.0.1:{}: bind: Address already in use\n", taken)),
      std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("Listening and serving HTTP"), std::string::npos) << result.out;
}

// With WAYGATE_PIN_WORKERS=1 every worker thread keeps to one CPU, and the service serves as
// before; without it none does; a value that does not parse stops the process.
TEST(Startup, PinnedWorkersKeepToOneCpuEach) {
  // The threads of `pid` that may run on one CPU only, read from each one's Cpus_allowed_list.
  const auto oneCpu = [](const std::filesystem::path& status) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("Cpus_allowed_list:")) {
        return line.find_first_of(",-") == std::string::npos;
      }
    }
    return false;
  };
  const auto singleCpuThreads = [&](pid_t pid) {
    int count = 0;
    for (const auto& task :
         std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid))) {
      count += oneCpu(task.path() / "status") ? 1 : 0;
    }
    return count;
  };
  const unsigned cpus = std::thread::hardware_concurrency();  // the service's workers
  const bool severalCpus = !oneCpu("/proc/self/status");
  for (const bool pinned : {true, false}) {
    const unsigned short port = testing::freePort();
    ChildProcess child({WAYGATE_BINARY, "-port", std::to_string(port)},
                       {{"WAYGATE_PIN_WORKERS", pinned ? "1" : ""}});
    ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
    EXPECT_EQ(testing::rawExchange(port, testing::getRequest("/md5/")).status, 200);
    if (pinned) {
      // Each worker keeps to its CPU as its thread starts, which may be after the listening line.
      int kept = singleCpuThreads(child.pid());
      for (int attempt = 0; attempt < 200 && kept < static_cast<int>(cpus); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        kept = singleCpuThreads(child.pid());
      }
      EXPECT_GE(kept, static_cast<int>(cpus));
    } else if (severalCpus) {
      EXPECT_EQ(singleCpuThreads(child.pid()), 0);
    }
    EXPECT_EQ(child.stop().exitStatus, 0);
  }
  auto result = runProcess({WAYGATE_BINARY, "-port", "1"}, {{"WAYGATE_PIN_WORKERS", "yes"}});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, "unknown WAYGATE_PIN_WORKERS value \"yes\" (known: 0, 1)\n");
}

// The web proxy reaches loopback only when WAYGATE_TARGET_ALLOW admits it; a value that does not
// parse stops the service before it listens.
TEST(Startup, TheTargetAllowVariableOpensNetworksToTheWebProxy) {
  fakes::FakeHttpServer origin;
  origin.fallback(
      [](const fakes::FakeRequest&) { return fakes::FakeResponse::text(200, "reached"); });
  const struct {
    std::string value;  // "" unsets the variable
    int status;
  } cases[] = {{"", 403}, {"10.0.0.0/8", 403}, {"10.0.0.0/8, 127.0.0.1/32", 200}, {"all", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const unsigned short port = testing::freePort();
    ChildProcess child({WAYGATE_BINARY, "-port", std::to_string(port)},
                       {{"WAYGATE_TARGET_ALLOW", c.value}});
    ASSERT_TRUE(child.waitForOutput("Listening and serving HTTP on"));
    auto answer = testing::rawExchange(port, testing::getRequest("/api/proxy/" + origin.url("/")));
    EXPECT_EQ(answer.status, c.status) << answer.body;
  }
  EXPECT_EQ(origin.requestCount(), 2U);

  auto invalid = runProcess({WAYGATE_BINARY, "-port", "1"},
                            {{"WAYGATE_TARGET_ALLOW", "127.0.0.0/8,192.168.1.0/33"}});
  EXPECT_EQ(invalid.exitStatus, 2);
  EXPECT_EQ(invalid.err,
            "invalid WAYGATE_TARGET_ALLOW value \"127.0.0.0/8,192.168.1.0/33\": "
            "\"192.168.1.0/33\": the prefix length must be a number from 0 to 32 (comma-separated "
            "networks such as \"192.168.1.0/24,fd00::/8\", or \"all\")\n");
  EXPECT_EQ(invalid.out, "");
}

}  // namespace
}  // namespace waygate
