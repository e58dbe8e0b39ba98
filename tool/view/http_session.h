#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <memory>
#include <optional>

#include "tool/view/page_assets.h"
#include "tool/view/request_guard.h"
#include "tool/view/tab_session.h"
#include "tool/view/viewer_hub.h"

namespace kestrim::tool::view {

// One HTTP connection: serves the page's files and hands a checked WebSocket
// upgrade to a TabSession. Every request passes the guard first.
//
// Threads: the server's I/O thread only. Lifetime: kept by its pending operations.
template <typename Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(Stream&& stream, const RequestGuard& guard, ViewerHub& hub)
        : stream_(std::move(stream)), guard_(guard), hub_(hub) {}

    void start() { read(); }

private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    void read() {
        namespace http = boost::beast::http;
        parser_.emplace();
        parser_->header_limit(8192);
        parser_->body_limit(1024);
        boost::beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
                             if (error) return self->shutdown();
                             self->handle(self->parser_->release());
                         });
    }

    void handle(Request request) {
        namespace http = boost::beast::http;
        const bool upgrade = boost::beast::websocket::is_upgrade(request);
        const Verdict verdict = guard_.check({request.method_string(), request.target(), request[http::field::host],
                                              request[http::field::origin], upgrade});
        if (verdict.allowed() && verdict.route == Route::Socket) {
            if (!hub_.hasRoom()) return respond(request, 503, "too many viewers are open\n", "text/plain");
            std::make_shared<TabSession<Stream>>(std::move(stream_), hub_)->start(std::move(request));
            return;
        }
        if (!verdict.allowed()) return respond(request, verdict.status, refusal(verdict.status), "text/plain");
        const PageAsset asset = pageAsset(verdict.route);
        respond(request, 200, std::string(asset.body), asset.contentType);
    }

    static std::string refusal(unsigned status) {
        switch (status) {
        case 401: return "a valid token is needed\n";
        case 403: return "forbidden\n";
        case 404: return "not found\n";
        case 405: return "method not allowed\n";
        default: return "bad request\n";
        }
    }

    void respond(const Request& request, unsigned status, std::string body, std::string_view contentType) {
        namespace http = boost::beast::http;
        auto response = std::make_shared<Response>(static_cast<http::status>(status), request.version());
        response->set(http::field::content_type, contentType);
        response->set(http::field::cache_control, "no-store");
        response->set("Content-Security-Policy",
                      "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                      "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        response->keep_alive(status == 200 && request.keep_alive());
        response->body() = std::move(body);
        response->prepare_payload();
        http::async_write(stream_, *response,
                          [self = this->shared_from_this(), response](boost::beast::error_code error, size_t) {
                              if (error || !response->keep_alive()) return self->shutdown();
                              self->read();
                          });
    }

    void shutdown() {
        boost::beast::error_code ignored;
        boost::beast::get_lowest_layer(stream_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send,
                                                                  ignored);
    }

    Stream stream_;
    const RequestGuard& guard_;
    ViewerHub& hub_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
};

}  // namespace kestrim::tool::view
