/*
 * Runs an io_context on a dedicated thread, kept alive by a work guard until stop joins it;
 * repeated stops do nothing.
 */
#include "fakes/fake_loop.hpp"

namespace waygate::fakes {

FakeLoop::FakeLoop()
    : work_(boost::asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {}

FakeLoop::~FakeLoop() {
  stop();
}

void FakeLoop::stop() {
  if (thread_.joinable()) {
    context_.stop();
    thread_.join();
  }
}

}  // namespace waygate::fakes
