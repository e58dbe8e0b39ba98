#pragma once

#include "tool/mcp/http_endpoint.h"
#include "tool/mcp/view_bridge.h"
#include "tool/web/application.h"

namespace kestrim::tool::mcp {

// What kestrim mcp serves on the web: the MCP endpoint with --http, the
// browser view with --view, side by side on one server.
//
// Threads: the server's I/O thread only.
class McpSite final : public web::Application {
public:
    // Either may be null: that part is not served.
    McpSite(HttpEndpoint* endpoint, ViewBridge* view, const web::AccessToken& token)
        : endpoint_(endpoint), view_(view), token_(token) {}

    void serve(web::Request request, web::HttpConnection<web::PlainStream>& connection) override;
    void serve(web::Request request, web::HttpConnection<web::TlsStream>& connection) override;
    // A message's size for a client that shows the token on the endpoint; little for anyone else.
    size_t bodyLimit(const web::Request& headers) const override;

private:
    template <typename Stream>
    void serveOn(web::Request request, web::HttpConnection<Stream>& connection);

    HttpEndpoint* endpoint_;
    ViewBridge* view_;
    const web::AccessToken& token_;
};

// Whether a request's target is the MCP endpoint (its path, whatever the query).
bool targetsEndpoint(std::string_view target);
// Whether an Authorization header shows the token as a bearer token.
bool showsBearer(std::string_view authorization, const web::AccessToken& token);

}  // namespace kestrim::tool::mcp
