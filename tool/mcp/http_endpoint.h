#pragma once

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "tool/mcp/mcp_session.h"
#include "tool/web/access_token.h"
#include "tool/web/application.h"
#include "tool/web/http_connection.h"

namespace kestrim::tool::mcp {

// MCP's Streamable HTTP transport on one path, /mcp. Every request shows the
// run's token as a bearer token (the web server has checked Host and
// Origin already). A POST carries one message (or a batch); an initialize
// without a session opens one, named in the Mcp-Session-Id header of its
// answer, which every later request repeats. A request is answered with its
// JSON when the answer is ready at once, or as an event stream when it comes
// later (a tool call), which a cancelled call ends with no event;
// notifications and responses get 202. GET is 405 (the server sends nothing
// unasked), DELETE ends the session.
//
// Threads: the server's I/O thread; answers that come from the runner are
// posted to it. Lifetime: answers keep their connection alive, not the
// endpoint; `endAll` before the endpoint goes.
class HttpEndpoint {
public:
    static constexpr const char* kPath = "/mcp";
    // Sessions open at once; one more ends the one used longest ago.
    static constexpr size_t kMaxSessions = 64;
    // A message's largest body, as on standard input.
    static constexpr size_t kMaxBodyBytes = 16u << 20;

    HttpEndpoint(boost::asio::io_context& io, ToolRunner& runner, SessionOptions options,
                 const web::AccessToken& token)
        : io_(io), runner_(runner), options_(options), token_(token) {}

    void serve(web::Request request, web::HttpConnection<web::PlainStream>& connection);
    void serve(web::Request request, web::HttpConnection<web::TlsStream>& connection);
    // The server ends: every session's calls are cancelled.
    void endAll();

private:
    struct Session {
        std::unique_ptr<McpSession> mcp;
        std::list<std::string>::iterator use;  // its place in `byUse_`
    };

    template <typename Stream>
    void serveOn(web::Request request, web::HttpConnection<Stream>& connection);
    template <typename Stream>
    void post(web::Request request, web::HttpConnection<Stream>& connection);
    // The session a request names, touched as the most recent; null when none is open by that name.
    McpSession* find(const std::string& id);
    std::pair<std::string, McpSession*> open();
    void end(const std::string& id);

    boost::asio::io_context& io_;
    ToolRunner& runner_;
    SessionOptions options_;
    const web::AccessToken& token_;
    std::map<std::string, Session> sessions_;
    std::list<std::string> byUse_;  // session ids, the one used longest ago first
    uint64_t nextKey_ = 1;         // 0 is standard input's
};

}  // namespace kestrim::tool::mcp
