#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "tool/web/application.h"
#include "tool/web/connection_slots.h"
#include "tool/web/host_guard.h"

namespace kestrim::tool::web {

// What every connection of a server shares.
struct Site {
    const HostGuard& guard;
    Application& application;
    // For each request's headers to come in (and the TLS handshake before the first).
    std::chrono::seconds headerDeadline;
};

// One HTTP connection: reads requests one at a time, each in the header
// deadline and within the size limits; refuses one not addressed to this
// server (Host, Origin) itself and hands the rest to the application. It
// keeps a slot among the connections that have shown no token until it
// ends or its stream is taken over. `Stream` is a TCP stream, or a TLS
// stream over one.
//
// Threads: the server's I/O thread only. Lifetime: kept by its pending
// operations; it neither writes nor closes anything as it ends.
template <typename Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(Stream&& stream, const Site& site, ConnectionSlots::Slot slot)
        : stream_(std::move(stream)), site_(site), slot_(std::move(slot)) {}

    void start() {
        slot_.setCloser([weak = this->weak_from_this()] {
            if (auto self = weak.lock()) self->close();
        });
        read();
    }

    // Answers the request being served, with the headers every answer
    // carries; reads the next request when both sides keep the connection.
    // An application may answer long after the request came (a tool call
    // of the MCP server): the write has a deadline of its own.
    void respond(Response response) {
        namespace http = boost::beast::http;
        response.set(http::field::cache_control, "no-store");
        response.set("X-Content-Type-Options", "nosniff");
        response.set("Referrer-Policy", "no-referrer");
        response.keep_alive(response.result() == http::status::ok && keepAlive_);
        response.prepare_payload();
        auto shared = std::make_shared<Response>(std::move(response));
        boost::beast::get_lowest_layer(stream_).expires_after(site_.headerDeadline);
        http::async_write(stream_, *shared,
                          [self = this->shared_from_this(), shared](boost::beast::error_code error, size_t) {
                              if (error || !shared->keep_alive()) return self->shutdown();
                              self->read();
                          });
    }
    void refuse(unsigned status, std::string_view why) {
        Response response(static_cast<boost::beast::http::status>(status), version_);
        response.set(boost::beast::http::field::content_type, "text/plain; charset=utf-8");
        response.body() = std::string(why) + "\n";
        respond(std::move(response));
    }
    // The stream, for the protocol the request switches to; this connection
    // reads no more and no longer counts as one without a token.
    Stream takeStream() {
        slot_.release();
        return std::move(stream_);
    }
    // The request showed the token: the connection no longer counts as one
    // without, and no newcomer pushes it out.
    void trusted() { slot_.release(); }

private:
    // The headers first, for the application to say how large a body it takes after them.
    void read() {
        namespace http = boost::beast::http;
        parser_.emplace();
        parser_->header_limit(8192);
        boost::beast::get_lowest_layer(stream_).expires_after(site_.headerDeadline);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
                                    if (error) return self->shutdown();
                                    self->parser_->body_limit(self->site_.application.bodyLimit(self->parser_->get()));
                                    self->readBody();
                                });
    }

    void readBody() {
        namespace http = boost::beast::http;
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
                             if (error) return self->shutdown();
                             self->handle(self->parser_->release());
                         });
    }

    void handle(Request request) {
        namespace http = boost::beast::http;
        version_ = request.version();
        keepAlive_ = request.keep_alive();
        if (!site_.guard.allows(request[http::field::host], request[http::field::origin]))
            return refuse(403, "forbidden");
        site_.application.serve(std::move(request), *this);
    }

    void shutdown() {
        boost::beast::error_code ignored;
        boost::beast::get_lowest_layer(stream_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send,
                                                                  ignored);
    }

    // Pushed out by a newer connection.
    void close() {
        boost::beast::error_code ignored;
        boost::beast::get_lowest_layer(stream_).socket().close(ignored);
    }

    Stream stream_;
    const Site& site_;
    ConnectionSlots::Slot slot_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    unsigned version_ = 11;
    bool keepAlive_ = false;
};

}  // namespace kestrim::tool::web
