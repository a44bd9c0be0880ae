// Process-wide settings of the test binary.
#include <csignal>

#include "base/metrics_registry.hpp"
#include "service/open_file_limit.hpp"

namespace {

// A test that writes to a socket its peer has closed must see EPIPE, not die of SIGPIPE.
const bool kIgnoreSigpipe = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Tests hold hundreds of connections open at once, both ends in this process.
const bool kRaisedFileLimit = [] {
  waygate::service::raiseOpenFileLimit();
  return true;
}();

// The service counts its metrics only when it serves them; the tests read them in-process.
const bool kMetricsCounted = [] {
  waygate::metrics::Registry::shared().enable();
  return true;
}();

}  // namespace
