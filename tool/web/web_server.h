#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <optional>

#include "tool/web/application.h"
#include "tool/web/connection_slots.h"
#include "tool/web/host_guard.h"
#include "tool/web/http_connection.h"
#include "tool/web/listen_address.h"
#include "tool/web/tls_context.h"

namespace kestrim::tool::web {

struct ServerLimits {
    // Connections open at once that have shown no token (page loads, TLS
    // handshakes); one more pushes out the oldest.
    size_t connectionsWithoutToken = 64;
    // For a TLS handshake, and for each request's headers.
    std::chrono::seconds headerDeadline{10};
    // After a failed accept (no descriptor left, say), before the next.
    std::chrono::milliseconds acceptRetry{100};
};

// Accepts connections on the listen address, over TLS when files are given,
// and gives each an HttpConnection that serves the application. It raises
// the process's descriptor limit as it starts.
//
// Threads: everything runs on the thread that runs `io`. Lifetime:
// connections keep themselves alive and end with `io`; none uses the server
// as it ends.
class WebServer {
public:
    // Binds at once; throws ToolError when the address cannot be had or the
    // TLS files cannot be loaded.
    WebServer(boost::asio::io_context& io, const ListenAddress& address, const std::optional<TlsFiles>& tls,
              Application& application, ServerLimits limits = {});

    uint16_t port() const { return acceptor_.local_endpoint().port(); }
    bool tls() const { return tls_.has_value(); }
    const HostGuard& guard() const { return guard_; }
    void start() { accept(); }

private:
    void accept();
    void handshake(boost::asio::ip::tcp::socket socket, ConnectionSlots::Slot slot);

    boost::asio::io_context& io_;
    std::optional<boost::asio::ssl::context> tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    ServerLimits limits_;
    HostGuard guard_;
    Site site_;
    ConnectionSlots slots_;
    bool acceptFailing_ = false;
};

}  // namespace kestrim::tool::web
