#include "http/loop_connections.hpp"

namespace waygate::http {

LoopConnections::LoopConnections(const boost::asio::any_io_executor& executor,
                                 const ServerOptions& options)
    : idle_(executor, options.idleTimeout),
      head_(executor, options.headTimeout),
      write_(executor, options.writeStallTimeout) {}

}  // namespace waygate::http
