// Runs the service binary as a child process with its standard output and error captured.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace waygate::testing {

struct ProcessResult {
  int exitStatus = -1;  // -1 when killed or still running at the time limit
  int signal = 0;       // the signal that ended it, if one did
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // Starts `argv` with the environment of this process plus `env` (a value of "" unsets).
  ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until standard output or error holds `text` (bounded); true when it does.
  bool waitForOutput(std::string_view text,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Waits for the process to end (bounded), killing it past the limit.
  ProcessResult wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Ends it with SIGTERM and collects what it wrote.
  ProcessResult stop();
  void sendSignal(int signal);
  pid_t pid() const { return pid_; }

 private:
  void drain(int timeoutMs);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  ProcessResult result_;
  bool reaped_ = false;
};

// Runs to completion.
ProcessResult runProcess(std::vector<std::string> argv,
                         std::map<std::string, std::string> env = {});

// Waits (bounded) until something accepts connections on 127.0.0.1:port.
bool waitUntilListening(unsigned short port);

// A TCP port on 127.0.0.1 that was free a moment ago.
unsigned short freePort();

}  // namespace waygate::testing
