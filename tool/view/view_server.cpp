#include "tool/view/view_server.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl.hpp>

#include "tool/tool_error.h"
#include "tool/view/http_session.h"

namespace kestrim::tool::view {
namespace {

using boost::asio::ip::tcp;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

boost::asio::ssl::context loadTls(const TlsFiles& files) {
    namespace ssl = boost::asio::ssl;
    ssl::context context(ssl::context::tls_server);
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    boost::system::error_code error;
    context.use_certificate_chain_file(files.certificateChain, error);
    if (error) throw ToolError(kUsage, "cannot load the TLS certificate " + files.certificateChain + ": " + error.message());
    context.use_private_key_file(files.privateKey, ssl::context::pem, error);
    if (error) throw ToolError(kUsage, "cannot load the TLS key " + files.privateKey + ": " + error.message());
    return context;
}

tcp::acceptor listening(boost::asio::io_context& io, const ListenAddress& address) {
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

ViewServer::ViewServer(boost::asio::io_context& io, const ListenAddress& address, const std::optional<TlsFiles>& tls,
                       AccessToken token, ViewerHub& hub)
    : io_(io),
      tls_(tls ? std::optional<boost::asio::ssl::context>(loadTls(*tls)) : std::nullopt),
      acceptor_(listening(io, address)),
      guard_(address.authority(port()), address.isWildcard(), tls.has_value(), std::move(token)),
      url_(std::string(tls ? "https://" : "http://") + address.authority(port()) + "/#token=" + guard_.token().text()),
      hub_(hub) {}

void ViewServer::accept() {
    acceptor_.async_accept(io_, [this](boost::system::error_code error, tcp::socket socket) {
        if (error == boost::asio::error::operation_aborted) return;
        if (!error) {
            socket.set_option(tcp::no_delay(true), error);
            if (!tls_) {
                std::make_shared<HttpSession<boost::beast::tcp_stream>>(boost::beast::tcp_stream(std::move(socket)),
                                                                          guard_, hub_)
                    ->start();
            } else {
                auto stream = std::make_shared<TlsStream>(std::move(socket), *tls_);
                boost::beast::get_lowest_layer(*stream).expires_after(std::chrono::seconds(30));
                stream->async_handshake(boost::asio::ssl::stream_base::server,
                                        [this, stream](boost::system::error_code handshakeError) {
                                            if (handshakeError) return;
                                            std::make_shared<HttpSession<TlsStream>>(std::move(*stream), guard_, hub_)
                                                ->start();
                                        });
            }
        }
        accept();
    });
}

}  // namespace kestrim::tool::view
