#include "http/loop_connections.hpp"

#include <unistd.h>

namespace waygate::http {

LoopConnections::LoopConnections(const boost::asio::any_io_executor& executor,
                                 const ServerOptions& options)
    : idle_(executor, options.idleTimeout),
      head_(executor, options.headTimeout),
      write_(executor, options.writeStallTimeout),
      linger_(executor, options.lingerTimeout),
      accessLog_(executor, STDOUT_FILENO) {}

LoopConnections::~LoopConnections() {
  connections_.clear();  // connections torn down later find themselves unlinked
}

void LoopConnections::stop() {
  stopping_ = true;
  for (ClientConnection& connection : connections_) {
    connection.stopIfIdle();  // completes later, on the loop: the list stays as it is
  }
}

}  // namespace waygate::http
