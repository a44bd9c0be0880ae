/*
 * Starts a child with its output and error on two pipes and gathers what it writes into one
 * result. The pipes are read only in drain, which waitForOutput and wait call in their loops, so a
 * child that fills a pipe blocks until one of them runs. wait reaps the child once and sets
 * reaped_; after that sendSignal and stop send nothing, since the system may give the pid to
 * another process.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace waygate::testing {

namespace {

// This process's environment with `changes` applied, in the form exec takes.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Changed names are skipped here and added below, so an override never stands beside the old
    // value and an empty one leaves the name out.
    if (!changes.contains(std::string(text.substr(0, text.find('='))))) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) {
      entries.push_back(name + "=" + value);
    }
  }
  return entries;
}

// The pointers borrow from the strings, which must stay alive and unchanged until the spawn; exec
// needs the null at the end.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& text : strings) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// Spawned rather than forked by hand: the tests' processes run many threads, and a forked child
// that allocates before it execs can wait forever on a lock another thread held at the fork.
ChildProcess::ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> env) {
  int out[2];
  int err[2];
  // Close-on-exec keeps these ends out of other children, which would otherwise hold the pipes
  // open. The copies dup2 makes lose the flag, so the child keeps its output and error.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  auto environment = environmentWith(env);
  const auto args = pointersTo(argv);
  const auto envp = pointersTo(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The first argument is used as a path, with no search of PATH. The error comes back as the
  // return value, not in errno.
  const int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, its reads would never see the end of the output.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  if (failed != 0) {
    close(outFd_);
    close(errFd_);
    throw std::runtime_error(std::string("cannot start ") + argv.front() + ": " + strerror(failed));
  }
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    stop();
  }
  if (outFd_ >= 0)
    close(outFd_);
  if (errFd_ >= 0)
    close(errFd_);
}

void ChildProcess::drain(int timeoutMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0) {
    return;
  }
  char chunk[4096];
  for (int i = 0; i < 2; ++i) {
    // A pipe whose writer has gone can report only POLLHUP; reading then returns 0 and adds
    // nothing.
    if (fds[i].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        (i == 0 ? result_.out : result_.err).append(chunk, static_cast<size_t>(n));
      }
    }
  }
}

bool ChildProcess::waitForOutput(std::string_view text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (result_.out.find(text) != std::string::npos ||
        result_.err.find(text) != std::string::npos) {
      return true;
    }
    drain(50);
  }
  return false;
}

ProcessResult ChildProcess::wait(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (!reaped_) {
    drain(20);
    // A blocking wait here could deadlock with a child stuck writing to a full pipe, so the loop
    // polls and drains in turn.
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      result_.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    } else if (std::chrono::steady_clock::now() > deadline) {
      // The status is not recorded here: exitStatus stays -1 and signal 0, which tells a time-out
      // from a child ended by a signal.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      reaped_ = true;
    }
  }
  // Each round takes at most 4096 bytes per stream and the first that adds nothing ends the loop.
  for (int i = 0; i < 50; ++i) {  // what is still in the pipes
    size_t before = result_.out.size() + result_.err.size();
    drain(10);
    if (result_.out.size() + result_.err.size() == before) {
      break;
    }
  }
  return result_;
}

void ChildProcess::sendSignal(int signal) {
  if (!reaped_) {
    kill(pid_, signal);
  }
}

ProcessResult ChildProcess::stop() {
  if (!reaped_) {
    kill(pid_, SIGTERM);
  }
  return wait(std::chrono::seconds(10));
}

ProcessResult runProcess(std::vector<std::string> argv, std::map<std::string, std::string> env) {
  ChildProcess child(std::move(argv), std::move(env));
  return child.wait();
}

bool waitUntilListening(unsigned short port) {
  boost::asio::io_context io;
  // 500 tries 10 ms apart give about 5 seconds, each with a fresh socket.
  for (int attempt = 0; attempt < 500; ++attempt) {
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    if (!ec) {
      return true;
    }
    usleep(10'000);
  }
  return false;
}

unsigned short freePort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

}  // namespace waygate::testing
