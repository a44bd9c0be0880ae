/*
 * Sends a text to a file descriptor, choosing by its size whether to take a process-wide lock
 * first.
 */
#include "base/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace waygate {

namespace {

// Writes all of `text`, going on after partial writes.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // Any other error, or a write of nothing, drops the rest of the text without telling the
      // caller.
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void writeWhole(int fd, std::string_view text) {
  if (text.size() <= PIPE_BUF) {
    writeAll(fd, text);
    return;
  }
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  writeAll(fd, text);
}

}  // namespace waygate
