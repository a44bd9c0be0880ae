// The access log of one worker loop. Lines are formatted into one buffer, and the lines of a turn
// of the loop go out together, in one write, once the handlers that were ready in that turn have
// run: before the loop waits again. A quiet loop so writes each line at once, a busy one a batch;
// a line is never split. What is left goes out when the log is destroyed (the loop has stopped).
// Used on its loop's thread only.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <string>

namespace waygate::http {

class LoopAccessLog {
 public:
  // Writes to the descriptor `fd` (standard output in the service).
  LoopAccessLog(boost::asio::any_io_executor executor, int fd);
  ~LoopAccessLog();
  LoopAccessLog(const LoopAccessLog&) = delete;
  LoopAccessLog& operator=(const LoopAccessLog&) = delete;

  // The buffer to append whole lines to; each append is followed by written().
  std::string& buffer() { return pending_; }
  // Lines were appended: they go out at the end of this turn.
  void written();
  // Writes what is buffered now.
  void flush();

 private:
  boost::asio::any_io_executor executor_;
  int fd_;
  std::string pending_;
  bool flushPosted_ = false;
};

}  // namespace waygate::http
