// Waygate: channel search and a streaming web proxy in one small HTTP service.
#include <string>
#include <vector>

#include "shell/command_line.hpp"
#include "shell/config.hpp"
#include "shell/logger.hpp"

int main(int argc, char** argv) {
  using namespace waygate;
  Config config = Config::production();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = parseCommandLine(argv[0], args, config)) {
    return *status;
  }
  logLine("服务启动，监听端口 {} ...", config.port);
  return 0;
}
