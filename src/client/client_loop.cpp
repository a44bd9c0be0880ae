#include "client/client_loop.hpp"

#include <utility>
#include <vector>

namespace waygate::client {
namespace {

namespace asio = boost::asio;

// The shares of every client that has run on a loop. Few clients exist, so a list will do.
class ClientLoops : public asio::io_context::service {
 public:
  static asio::io_context::id id;  // NOLINT: Asio's service identification

  explicit ClientLoops(asio::io_context& io) : asio::io_context::service(io) {}

  std::shared_ptr<ClientLoop> find(const std::shared_ptr<const ClientSettings>& settings) {
    for (auto& [owner, loop] : loops_) {
      if (owner == settings.get()) {
        return loop;
      }
    }
    auto loop = std::make_shared<ClientLoop>(static_cast<asio::io_context&>(context()), settings);
    loops_.emplace_back(settings.get(), loop);
    return loop;
  }

 private:
  void shutdown() override {
    for (auto& [owner, loop] : loops_) {
      loop->close();
    }
    loops_.clear();
  }

  std::vector<std::pair<const ClientSettings*, std::shared_ptr<ClientLoop>>> loops_;
};

asio::io_context::id ClientLoops::id;

// Read blocks kept for the next connection that reads; the rest go back to the heap. A few cover
// the requests of a loop that start about when others end; an idle pool holds none.
constexpr std::size_t kKeptReadBlocks = 8;

}  // namespace

ClientLoop::ClientLoop(asio::io_context& io, std::shared_ptr<const ClientSettings> settings)
    : io_(io),
      settings_(std::move(settings)),
      deadlines_(io.get_executor(), settings_->timeout),
      idle_(io.get_executor(), settings_->transport.idleTimeout),
      readBlocks_(std::make_shared<BufferShelf>(settings_->transport.readChunk, kKeptReadBlocks)),
      pool_({settings_->transport.maxConnectionsPerHost, settings_->transport.maxIdlePerHost},
            idle_),
      routes_(settings_->transport) {}

ClientLoop::~ClientLoop() = default;

std::shared_ptr<ClientLoop> ClientLoop::of(asio::io_context& io,
                                           const std::shared_ptr<const ClientSettings>& settings) {
  return asio::use_service<ClientLoops>(io).find(settings);
}

}  // namespace waygate::client
