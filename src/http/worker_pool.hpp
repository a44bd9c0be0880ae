// One event loop per worker thread. Each accepted connection lives on one loop, with everything
// it starts (handlers, outbound transfers, a search's fetches), so nothing on the hot path needs
// a lock: a loop's sockets are read and written by its own thread alone, and Asio is told so
// (BOOST_ASIO_CONCURRENCY_HINT_UNSAFE_IO), which drops the lock around every socket operation.
// Handing work to a loop from another thread stays safe: posting, and registering a descriptor
// (an accepted socket that another loop's acceptor made for it), keep their locks. Pinned, each
// worker's thread keeps to one CPU (see cpu_pinning.hpp).
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <thread>
#include <vector>

namespace waygate::http {

class WorkerPool {
 public:
  // 0 means one worker per core. `pinned`: worker i keeps to the i-th CPU the process may run on
  // (counted round when there are more workers than CPUs).
  explicit WorkerPool(unsigned workers, bool pinned = false);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t size() const { return workers_.size(); }
  boost::asio::io_context& at(std::size_t index) { return workers_[index]->io; }

  // Runs every loop on a thread of its own and returns.
  void start();
  // Runs loops 1..n-1 on threads of their own and loop 0 on the calling thread, until the loops
  // are stopped; returns when every thread has ended.
  void run();
  // Asks every loop to stop and returns at once; safe from any thread, a loop's own included.
  void interrupt();
  // Whether every loop has stopped.
  bool stopped() const;
  // Stops every loop and joins the threads.
  void stop();

 private:
  struct Worker {
    boost::asio::io_context io{BOOST_ASIO_CONCURRENCY_HINT_UNSAFE_IO};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{
        io.get_executor()};
  };

  void join();
  // Runs loop `index` on the calling thread, kept to its CPU when the pool is pinned.
  void runLoop(std::size_t index);

  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<int> cpus_;  // the CPUs the workers keep to; empty when not pinned
  std::vector<std::thread> threads_;
};

}  // namespace waygate::http
