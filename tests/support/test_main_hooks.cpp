// Process-wide settings of the test binary.
#include <csignal>

namespace {

// A test that writes to a socket its peer has closed must see EPIPE, not die of SIGPIPE.
const bool kIgnoreSigpipe = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

}  // namespace
