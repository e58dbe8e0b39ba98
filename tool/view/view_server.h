#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <optional>

#include "tool/view/listen_address.h"
#include "tool/view/request_guard.h"
#include "tool/view/viewer_hub.h"

namespace kestrim::tool::view {

struct TlsFiles {
    std::string certificateChain;  // PEM
    std::string privateKey;        // PEM
};

// Accepts connections on the listen address and gives each an HttpSession,
// over TLS when files are given.
//
// Threads: everything runs on the thread that runs `io`. Lifetime: owns the
// acceptor and the guard; sessions keep themselves alive and end with `io`
// (they use neither the guard nor the TLS context as they end).
class ViewServer {
public:
    // Binds at once; throws ToolError when the address cannot be had or the
    // TLS files cannot be loaded.
    ViewServer(boost::asio::io_context& io, const ListenAddress& address, const std::optional<TlsFiles>& tls,
               AccessToken token, ViewerHub& hub);

    uint16_t port() const { return acceptor_.local_endpoint().port(); }
    // The URL a browser opens, token included.
    const std::string& url() const { return url_; }
    void start() { accept(); }

private:
    void accept();

    boost::asio::io_context& io_;
    std::optional<boost::asio::ssl::context> tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    RequestGuard guard_;
    std::string url_;
    ViewerHub& hub_;
};

}  // namespace kestrim::tool::view
