#include "tool/mcp/mcp_site.h"

namespace kestrim::tool::mcp {

bool targetsEndpoint(std::string_view target) {
    return target.substr(0, target.find('?')) == HttpEndpoint::kPath;
}

bool showsBearer(std::string_view authorization, const web::AccessToken& token) {
    constexpr std::string_view scheme = "Bearer ";
    return authorization.starts_with(scheme) && token.matches(authorization.substr(scheme.size()));
}

void McpSite::serve(web::Request request, web::HttpConnection<web::PlainStream>& connection) {
    serveOn(std::move(request), connection);
}

void McpSite::serve(web::Request request, web::HttpConnection<web::TlsStream>& connection) {
    serveOn(std::move(request), connection);
}

size_t McpSite::bodyLimit(const web::Request& headers) const {
    if (endpoint_ && targetsEndpoint(headers.target()) &&
        showsBearer(headers[boost::beast::http::field::authorization], token_))
        return HttpEndpoint::kMaxBodyBytes;
    return Application::bodyLimit(headers);
}

template <typename Stream>
void McpSite::serveOn(web::Request request, web::HttpConnection<Stream>& connection) {
    if (targetsEndpoint(request.target())) {
        if (!endpoint_) return connection.refuse(404, "not found: this server is not serving MCP over HTTP");
        return endpoint_->serve(std::move(request), connection);
    }
    if (!view_) return connection.refuse(404, "not found");
    web::Application* site = view_->site();
    if (!site) return connection.refuse(503, "the desktop's agent is starting; try again in a moment");
    site->serve(std::move(request), connection);
}

}  // namespace kestrim::tool::mcp
