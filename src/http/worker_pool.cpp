/*
 * Owns one event loop per worker and runs each on a single thread: start gives every loop a new
 * thread, while run keeps loop 0 on the caller's. Work guards keep idle loops running until
 * interrupt or stop ends them.
 */
#include "http/worker_pool.hpp"

#include <algorithm>

namespace waygate::http {

WorkerPool::WorkerPool(unsigned workers) {
  if (workers == 0) {
    // hardware_concurrency may return 0 when the count is unknown.
    workers = std::max(1u, std::thread::hardware_concurrency());
  }
  for (unsigned i = 0; i < workers; ++i) {
    workers_.push_back(std::make_unique<Worker>());
  }
}

WorkerPool::~WorkerPool() {
  stop();
}

void WorkerPool::start() {
  for (auto& worker : workers_) {
    threads_.emplace_back([&io = worker->io] { io.run(); });
  }
}

void WorkerPool::run() {
  for (std::size_t i = 1; i < workers_.size(); ++i) {
    threads_.emplace_back([&io = workers_[i]->io] { io.run(); });
  }
  workers_[0]->io.run();
  join();
}

void WorkerPool::interrupt() {
  for (auto& worker : workers_) {
    worker->io.stop();
  }
}

bool WorkerPool::stopped() const {
  return std::all_of(workers_.begin(), workers_.end(),
                     [](const auto& worker) { return worker->io.stopped(); });
}

void WorkerPool::stop() {
  for (auto& worker : workers_) {
    worker->guard.reset();
    worker->io.stop();
  }
  // Waits for the threads, so a loop's own handlers must use interrupt instead.
  join();
}

void WorkerPool::join() {
  for (auto& thread : threads_) {
    if (thread.joinable()) {
      thread.join();
    }
  }
  threads_.clear();
}

}  // namespace waygate::http
