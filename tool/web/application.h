#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <cstddef>

namespace kestrim::tool::web {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;
using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

template <typename Stream>
class HttpConnection;

// What a server serves: each request whose Host and Origin are the
// server's own, on a connection that waits for the answer. The application
// answers through the connection, or takes its stream over (a WebSocket).
//
// Threads: the server's I/O thread only; nothing here may wait.
class Application {
public:
    virtual ~Application() = default;
    virtual void serve(Request request, HttpConnection<PlainStream>& connection) = 0;
    virtual void serve(Request request, HttpConnection<TlsStream>& connection) = 0;
    // The largest body taken after these headers (their body not yet read):
    // an application that takes large bodies takes them only from a client
    // that has shown its token, so that others cannot hold much memory.
    virtual size_t bodyLimit(const Request& headers) const {
        (void)headers;
        return 1024;
    }
};

}  // namespace kestrim::tool::web
