#include "http/worker_pool.hpp"

#include <algorithm>

#include "http/cpu_pinning.hpp"

namespace waygate::http {

WorkerPool::WorkerPool(unsigned workers, bool pinned) {
  if (pinned) {
    cpus_ = allowedCpus();
  }
  if (workers == 0) {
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
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    threads_.emplace_back([this, i] { runLoop(i); });
  }
}

void WorkerPool::run() {
  for (std::size_t i = 1; i < workers_.size(); ++i) {
    threads_.emplace_back([this, i] { runLoop(i); });
  }
  runLoop(0);
  join();
}

void WorkerPool::runLoop(std::size_t index) {
  if (!cpus_.empty()) {
    // A CPU that cannot be kept to leaves the thread where the scheduler puts it.
    keepThreadOn(cpus_[index % cpus_.size()]);
  }
  workers_[index]->io.run();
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
