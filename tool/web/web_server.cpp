#include "tool/web/web_server.h"

#include <boost/asio/ip/address.hpp>

#include <iostream>

#include "tool/tool_error.h"
#include "tool/web/descriptor_limit.h"

namespace kestrim::tool::web {
namespace {

using boost::asio::ip::tcp;

// A server that listens wants room for its connections: the descriptor
// limit is raised first.
tcp::acceptor listening(boost::asio::io_context& io, const ListenAddress& address) {
    raiseDescriptorLimit();
    const tcp::endpoint endpoint(boost::asio::ip::make_address(address.host), address.port);
    tcp::acceptor acceptor(io);
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    if (error)
        throw ToolError(kFailed, "cannot listen on " + address.authority(address.port) + ": " + error.message());
    return acceptor;
}

}  // namespace

WebServer::WebServer(boost::asio::io_context& io, const ListenAddress& address, const std::optional<TlsFiles>& tls,
                     Application& application, ServerLimits limits)
    : io_(io),
      tls_(tls ? std::optional<boost::asio::ssl::context>(loadTls(*tls)) : std::nullopt),
      acceptor_(listening(io, address)),
      retry_(io),
      limits_(limits),
      guard_(address, port(), tls.has_value()),
      site_{guard_, application, limits.headerDeadline},
      slots_(limits.connectionsWithoutToken) {}

void WebServer::accept() {
    acceptor_.async_accept(io_, [this](boost::system::error_code error, tcp::socket socket) {
        if (error == boost::asio::error::operation_aborted) return;
        if (error) {
            // Out of descriptors, most likely: a moment later some will have
            // closed; accepting again at once would only spin.
            if (!std::exchange(acceptFailing_, true))
                std::cerr << "kestrim: cannot accept a connection (" << error.message() << "); trying again\n";
            retry_.expires_after(limits_.acceptRetry);
            retry_.async_wait([this](boost::system::error_code waited) {
                if (!waited) accept();
            });
            return;
        }
        acceptFailing_ = false;
        socket.set_option(tcp::no_delay(true), error);
        auto slot = slots_.take(nullptr);
        if (tls_) {
            handshake(std::move(socket), std::move(slot));
        } else {
            std::make_shared<HttpConnection<PlainStream>>(PlainStream(std::move(socket)), site_, std::move(slot))
                ->start();
        }
        accept();
    });
}

void WebServer::handshake(tcp::socket socket, ConnectionSlots::Slot slot) {
    auto stream = std::make_shared<TlsStream>(std::move(socket), *tls_);
    slot.setCloser([weak = std::weak_ptr<TlsStream>(stream)] {
        boost::system::error_code ignored;
        if (auto s = weak.lock()) boost::beast::get_lowest_layer(*s).socket().close(ignored);
    });
    boost::beast::get_lowest_layer(*stream).expires_after(limits_.headerDeadline);
    auto held = std::make_shared<ConnectionSlots::Slot>(std::move(slot));
    stream->async_handshake(boost::asio::ssl::stream_base::server,
                            [this, stream, held](boost::system::error_code error) {
                                if (error) return;
                                std::make_shared<HttpConnection<TlsStream>>(std::move(*stream), site_,
                                                                            std::move(*held))
                                    ->start();
                            });
}

}  // namespace kestrim::tool::web
