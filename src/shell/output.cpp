#include "shell/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace waygate {

void writeWhole(int fd, std::string_view text) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace waygate
