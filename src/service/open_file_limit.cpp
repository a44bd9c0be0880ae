/*
 * Lifts the process's soft descriptor limit as far as an unprivileged process may, and does
 * nothing when it is already there.
 */
#include "service/open_file_limit.hpp"

#include <sys/resource.h>

namespace waygate::service {

void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace waygate::service
